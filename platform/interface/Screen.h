// The screen a window lies on, and its 256-colour palette.
//
// The palette is fixed and shared by every screen object; index 0 is black.
// IndexForColor() finds the nearest palette entry in constant time through a
// table built once: the entry nearest, by squared distance in RGB, to the
// centre of the colour's cell of 4 × 4 × 4 colours (the two low bits of each
// component dropped), ties to the lower index; alpha is ignored. Every
// palette colour matches its own index. The layout is described in
// Screen.cpp.
//
// Thread rules: any thread may make and use screen objects at any time; the
// palette and its table are built once, on first use, and then only read.
#ifndef VISTREL_SCREEN_H
#define VISTREL_SCREEN_H

#include "GraphicsDefs.h"
#include "Rect.h"

class BWindow;

class BScreen {
public:
	// The screen of the window; the main screen for NULL. There is one
	// screen, so any window gives the same one. Cheap to make.
	explicit BScreen(BWindow* window = nullptr);
	~BScreen();

	bool IsValid() const;
	BRect Frame() const;
	color_space ColorSpace() const;

	uint8 IndexForColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255) const;
	uint8 IndexForColor(rgb_color color) const;
	rgb_color ColorForIndex(uint8 index) const;
	const color_map* ColorMap() const;

private:
	const color_map* fColors;
};

#endif
