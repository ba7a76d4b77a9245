// The visual and colour map that the X11 back end's windows are made with,
// and the conversion of the windows' 0x00RRGGBB pixels into that visual's.
//
// Choose() takes, in this order:
// 1. the screen's default visual, with the default colour map, when it is
//    TrueColor or DirectColor;
// 2. the deepest TrueColor visual of at least 15 bits (five or more bits a
//    channel: the palette's shades stay apart), with a colour map of its own;
// 3. a PseudoColor visual of at least 256 entries, with a private colour map
//    that holds the interface kit's palette, entry for entry, so that every
//    palette colour (all the eyes' shades) shows exactly and any other
//    colour as its nearest palette entry;
// 4. the deepest TrueColor visual there is, however shallow;
// and fails with a line for the user when the server offers none of these
// (only grey or static visuals).
//
// Thread rules: Choose() runs once, on the thread that opens the connection,
// before any window is made; the object is only read after that, from any
// thread.
#ifndef VISTREL_X11_VISUAL_H
#define VISTREL_X11_VISUAL_H

#include "DisplayBackEnd.h"
#include "IntRect.h"
#include "WindowHost.h"

#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

class X11Visual {
public:
	// B_OK, or B_UNSUPPORTED with a line for the user in *failure.
	status_t Choose(Display* display, int screen, const DisplayBackEnd::Palette& palette,
		std::string* failure);
	// The colour map made by Choose(), if any, goes.
	void Close(Display* display);

	Visual* XVisual() const { return fVisual; }
	int Depth() const { return fDepth; }
	Colormap ColorMap() const { return fColormap; }
	// False for the screen's default visual and colour map.
	bool IsOwn() const { return fOwnColormap; }
	// True for a colour map that a window manager (or this back end, when
	// none runs) has to install for the window's colours to show.
	bool NeedsInstalling() const { return fPseudoColor; }

	// The server's pixel value for a colour 0x00RRGGBB.
	unsigned long Pixel(uint32 rgb) const;
	// Writes the area of the pixels into the image (at its origin).
	void Convert(const WindowHost::Pixels& pixels, const IntRect& area, XImage* image) const;

private:
	// Where a mask's bits lie: value = (channel >> (8 - bits)) << shift.
	struct Channel {
		int shift = 0;
		int bits = 8;

		void From(unsigned long mask);
		unsigned long Place(uint32 value8) const
		{
			return bits >= 8 ? (unsigned long)value8 << (shift + bits - 8)
							 : (unsigned long)(value8 >> (8 - bits)) << shift;
		}
	};

	bool TakeTrueColor(Display* display, int screen, int leastDepth);
	bool TakePseudoColor(Display* display, int screen);

	Visual* fVisual = nullptr;
	int fDepth = 0;
	Colormap fColormap = None;
	bool fOwnColormap = false;
	bool fPseudoColor = false;
	Channel fRed;
	Channel fGreen;
	Channel fBlue;
	uint8 (*fNearest)(uint8 red, uint8 green, uint8 blue) = nullptr;
};

#endif
