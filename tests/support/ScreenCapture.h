// Reading a test's own X server's screen back: pixels through XGetImage,
// and PNG files of a part of it (for a person to look at).
//
// Pixels come back as 0x00RRGGBB: on a TrueColor screen each channel scaled
// from its bits to 0-255 (a 5-bit 31 is 255), on a PseudoColor one the
// colour of the pixel's entry in the colour map installed at the time (the
// one the screen shows), 8 bits a channel. Thread rules: none of their own; each call
// opens its own connection to the server.
#ifndef VISTREL_SCREEN_CAPTURE_H
#define VISTREL_SCREEN_CAPTURE_H

#include <stdint.h>

#include <string>
#include <vector>

class XvfbServer;

class ScreenCapture {
public:
	// A rectangle of the root window, row after row; false when it cannot
	// be read (outside the screen, no server).
	static bool Read(const XvfbServer& server, int x, int y, int width, int height,
		std::vector<uint32_t>* pixels);
	// One pixel, or 0xffffffff when it cannot be read.
	static uint32_t Pixel(const XvfbServer& server, int x, int y);
	// Window pixels (0x00RRGGBB) as the screen shows them and Read() gives
	// them back: unchanged at 8 bits a channel, each channel cut to the
	// visual's bits on a shallower TrueColor screen, the nearest colour of
	// the platform's palette on a PseudoColor screen (where the platform's
	// windows show that palette). Empty when the server cannot be reached.
	static std::vector<uint32_t> AsShown(const XvfbServer& server,
		const std::vector<uint32_t>& pixels);
	static bool SavePng(const XvfbServer& server, const std::string& path, int x, int y, int width,
		int height);
	static bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels, int width,
		int height);
	// A PNG file's pixels as 0xAARRGGBB (alpha not premultiplied; 0xff for
	// a file without alpha); false when it cannot be read.
	static bool ReadPng(const std::string& path, int* width, int* height,
		std::vector<uint32_t>* argb);
};

#endif
