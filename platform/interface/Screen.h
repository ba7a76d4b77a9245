// The screen a window lies on, and its 256-colour palette.
//
// The palette is fixed and shared by every screen object; index 0 is black.
// IndexForColor() finds the nearest palette entry in constant time through a
// table: the entry nearest, by squared distance in RGB, to the centre of the
// colour's cell of 4 × 4 × 4 colours (the two low bits of each component
// dropped), ties to the lower index; alpha is ignored. Every palette colour
// matches its own index. The layout is described in Screen.cpp.
//
// Thread rules: any thread may make and use screen objects at any time; the
// palette and its table are constant data that the compiler built, never
// written.
#ifndef VISTREL_SCREEN_H
#define VISTREL_SCREEN_H

#include "GraphicsDefs.h"
#include "Rect.h"

#include <vector>

class BWindow;

class VISTREL_EXPORT BScreen {
public:
	// The screen of the window; the main screen for NULL. There is one
	// screen, so any window gives the same one. Cheap to make.
	explicit BScreen(BWindow* window = nullptr)
		: fColors(system_colors())
	{
		(void)window;
	}

	// True while a display is open; the palette works without one.
	bool IsValid() const;
	// How many pixels of the screen a unit of the kits' coordinates covers
	// (at 192 dots per inch, 2): every frame, point and view is in units,
	// and windows, views, lines and text show that many times larger. A
	// whole number from 1; 1 when no display is open.
	int32 Scale() const;
	// A rectangle of units as the screen's pixels (each unit Scale() ×
	// Scale() pixels, edges inclusive), and back.
	BRect ToPixels(BRect frame) const;
	BRect FromPixels(BRect frame) const;
	// The display's frame, or the invalid rectangle (0, 0, -1, -1) when no
	// display is open.
	BRect Frame() const;
	// The parts of the frame that monitors show, the primary monitor first:
	// the frame alone when the display knows of no monitors, none when no
	// display is open. Asked of the display at each call, so a monitor
	// unplugged since is not listed.
	std::vector<BRect> MonitorFrames() const;
	color_space ColorSpace() const;

	// The shaders call this per polygon, so it is an inline table look-up.
	uint8 IndexForColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255) const
	{
		(void)alpha;
		return fColors->index_map[(red >> 2) << 12 | (green >> 2) << 6 | (blue >> 2)];
	}
	uint8 IndexForColor(rgb_color color) const
	{
		return IndexForColor(color.red, color.green, color.blue, color.alpha);
	}
	rgb_color ColorForIndex(uint8 index) const { return fColors->color_list[index]; }
	const color_map* ColorMap() const { return fColors; }

private:
	// The one palette.
	static const color_map* system_colors();

	const color_map* fColors;
};

#endif
