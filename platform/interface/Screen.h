// The screen a window lies on, and its 256-colour palette.
//
// The palette is fixed and shared by every screen object; index 0 is black.
// IndexForColor() finds the nearest palette entry in constant time through a
// table built once.
#ifndef VISTREL_SCREEN_H
#define VISTREL_SCREEN_H

#include "GraphicsDefs.h"
#include "Rect.h"

class BWindow;

class BScreen {
public:
	// The screen of the window; the main screen for NULL.
	explicit BScreen(BWindow* window = nullptr);
	~BScreen();

	bool IsValid() const;
	BRect Frame() const;
	color_space ColorSpace() const;

	uint8 IndexForColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255) const;
	uint8 IndexForColor(rgb_color color) const;
	rgb_color ColorForIndex(uint8 index) const;
	const color_map* ColorMap() const;
};

#endif
