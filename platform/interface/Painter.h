// The pixel work of a view's drawing, in a window's back buffer: a bitmap
// converted into it row by row, rectangles filled, lines stroked, text
// blended in. Each operation is clipped to the region the painter was made
// with (a view's visible part, in window coordinates) and marks what it
// changed, so that the display shows it. At the display's scale N
// (DisplayScale) each unit of the window is N × N pixels of the buffer:
// rectangles and lines are given in units, bitmaps and masks in pixels.
//
// Thread rules: a painter belongs to the thread that draws, which holds the
// window's lock; each operation holds the back buffer's mutex
// (BackBuffer::Access) for its span, and works out what needs no pixels
// (the palette, the colour) before it takes it.
#ifndef VISTREL_PAINTER_H
#define VISTREL_PAINTER_H

#include "BackBuffer.h"
#include "ClipRegion.h"
#include "GraphicsDefs.h"

class BBitmap;
struct TextMask;

class Painter {
public:
	// The region in units of the window, scale pixels a unit.
	Painter(BackBuffer& buffer, ClipRegion region, int32 scale = 1);

	// The bitmap's pixels, its top-left one at the pixel (left, top):
	// B_CMAP8 in the screen palette's colours, B_GRAY8, B_RGB32 and B_RGBA32
	// as they are; other colour spaces leave the pixels alone.
	void DrawBitmap(const BBitmap& bitmap, int32 left, int32 top);
	// The bitmap stretched over the target (pixels), each pixel of the
	// target taking the bitmap's pixel nearest below and left of where it
	// falls: a bitmap of a unit's size shows N × N pixels for each of its
	// own. A target of the bitmap's own size is DrawBitmap().
	void DrawBitmapScaled(const BBitmap& bitmap, const IntRect& target);
	// In units.
	void FillRect(const IntRect& rect, rgb_color color);
	// In units, both ends included; a line is a unit wide.
	void StrokeLine(int32 x0, int32 y0, int32 x1, int32 y1, rgb_color color);
	// The colour blended over the pixels as much as the mask covers them,
	// the mask's top-left at (left, top).
	void BlendMask(const TextMask& mask, int32 left, int32 top, rgb_color color);

private:
	// Calls paint with each piece of the target that lies in the region and
	// the buffer, and marks the piece changed.
	template<typename Paint>
	void PaintEachPiece(BackBuffer::Access& access, const IntRect& target, Paint&& paint);

	BackBuffer& fBuffer;
	ClipRegion fRegion;
	int32 fScale;
};

#endif
