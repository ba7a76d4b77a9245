// Text in the X server's own "fixed" font, for when no scalable font can be
// found: drawn into a pixmap on the server and read back as a coverage
// mask.
//
// Thread rules: any thread may call Render(). fMutex guards the font, which
// is loaded at the first call; it is taken alone, with only Xlib's lock
// under it. The font goes with the object, before the connection closes.
#ifndef VISTREL_X11_FALLBACK_FONT_H
#define VISTREL_X11_FALLBACK_FONT_H

#include "DisplayBackEnd.h"

#include <mutex>

#include <X11/Xlib.h>

class X11FallbackFont {
public:
	X11FallbackFont(Display* display, int screen, Window root);
	~X11FallbackFont();

	// False when the server has no such font, or the text is NULL.
	bool Render(const char* text, TextMask* mask);

	X11FallbackFont(const X11FallbackFont&) = delete;
	X11FallbackFont& operator=(const X11FallbackFont&) = delete;

private:
	Display* fDisplay;
	int fScreen;
	Window fRoot;

	std::mutex fMutex;
	XFontStruct* fFont = nullptr;
};

#endif
