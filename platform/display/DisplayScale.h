// How many screen pixels a unit of the kits' coordinates covers: the
// display's scale, a whole number from 1 to kMost, fixed while the display
// is open. At scale N every window's frame, every view, every line and
// every text is drawn N times larger, and each unit of a view is N × N
// pixels of its window's back buffer; a bitmap drawn into a rectangle of
// its own size in pixels (BView::DrawBitmap with a rectangle) is copied
// pixel for pixel, so that a picture rendered at N times the size stays
// sharp. The back ends work in pixels; the interface kit converts at its
// edge (frames, pointer positions, drops). At scale 1 nothing converts.
//
// Thread rules: none; the functions keep no state.
#ifndef VISTREL_DISPLAY_SCALE_H
#define VISTREL_DISPLAY_SCALE_H

#include "Point.h"
#include "Rect.h"

class DisplayScale {
public:
	static constexpr int32 kMost = 6;
	// Dots per inch for one step of scale.
	static constexpr double kDotsPerStep = 96;

	// The scale from what the environment and the display say: VISTREL_SCALE
	// when it is a whole number from 1 up, else GDK_SCALE so, else the
	// display's dots per inch (its Xft.dpi resource) in steps of 96,
	// rounded to the nearest (192 gives 2, 144 gives 2, 120 gives 1); 1
	// when none says. More than kMost is kMost. Each may be NULL.
	static int32 Choose(const char* dotsPerInch, const char* gdkScale, const char* vistrelScale);
	// The value of Xft.dpi in a resource database's text (as the
	// RESOURCE_MANAGER property holds it), or NULL; points into the text.
	static const char* FindDotsPerInch(const char* resources, size_t* length);

	// A rectangle of units as pixels, edges inclusive: each unit is scale ×
	// scale pixels.
	static BRect ToPixels(BRect frame, int32 scale);
	static BRect FromPixels(BRect frame, int32 scale);
	static BPoint ToPixels(BPoint point, int32 scale) { return BPoint(point.x * scale, point.y * scale); }
	static BPoint FromPixels(BPoint point, int32 scale);
	// The pixel nearest to a coordinate in units.
	static int32 Pixel(float units, int32 scale);
};

#endif
