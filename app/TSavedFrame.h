// A window's frame as the program and the replicant shelf keep it in their
// settings: a BRect (16 bytes) of the window's content, in screen pixels,
// whatever the display's scale (BScreen::Scale): a window's frame is in
// units of the kits, scale pixels each, and is converted as it is saved and
// restored, so that a file saved at one scale opens in the same place at
// another.
//
// Place() says where a window is to go for a saved frame. A position that is
// no whole number is rounded to the nearest pixel (halves up), as the window
// system could only show it so. The window system keeps places in 16-bit
// coordinates: a position at which some pixel of the window would lie
// outside -32768 to 32767 would be wrapped by it while the window believed
// the position, so it is not used; nor is one at which no monitor would show
// any of the window (the position saved on a monitor that has gone), since
// the window could then be neither seen nor moved back. A frame that is not
// a number is not used either.
//
// Thread rules: none; the functions keep no state (they ask the screen for
// its monitors).
#ifndef VISTREL_T_SAVED_FRAME_H
#define VISTREL_T_SAVED_FRAME_H

#include "Rect.h"

class TSavedFrame {
public:
	// The top-left corner (in units) at which a window of the frame
	// current (its Frame(), in units) is to open for the saved frame (in
	// pixels); false when the saved position is not to be used and the
	// window stays where it was built.
	static bool Place(BRect saved, BRect current, BPoint* place);
	// The saved frame's size in units (width and height as BRect gives
	// them) when it is a whole number of pixels from 1 to most on each side;
	// false otherwise. A size that is no whole number of units is cut to
	// one.
	static bool Size(BRect saved, float most, float* width, float* height);
	// A window's frame (in units) as it is saved, in pixels.
	static BRect InPixels(BRect frame);
};

#endif
