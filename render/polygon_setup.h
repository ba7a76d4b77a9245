// What the fillers share: a polygon ready to fill, and the bitmap rows and
// span lists they fill it into.
#ifndef VISTREL_POLYGON_SETUP_H
#define VISTREL_POLYGON_SETUP_H

#include "SupportDefs.h"

// A corner in whole canvas pixels, as truncated toward zero.
struct CanvasPoint {
	int32 x;
	int32 y;
};

enum class Outline { kTriangle, kQuadrilateral };

// A polygon past the set-up: its corners in outline order (the caller's, for
// the time of the fill), its extents over them, and the rows it covers
// inside the canvas.
struct PolygonSetup {
	const CanvasPoint* corners;
	int32 cornerCount;
	Outline outline;
	int32 minX, maxX;
	int32 minY, maxY;
	int32 firstRow, lastRow;
	// The palette index in every byte.
	uint32 color;
};

// The canvas as the fillers see it: its bitmap's rows and the span buffer.
struct SpanCanvas {
	char* bits;
	int32 bytesPerRow;
	int32 bitsLength;
	int32 width;
	int32 height;
	// kSpanEntries entries: the span lists of one polygon at a time.
	int32* spans;
	int32 spanEntries;
	// Whether the processor runs the lane filler.
	bool lanes;
};

// The values a row that no edge reaches starts with in the span lists: left
// beyond and right before every column. The quadrilateral's 640 and -1 are
// that only for canvases up to 640 pixels wide, the widest that fill_4
// serves.
constexpr int32
empty_left(Outline outline)
{
	return outline == Outline::kTriangle ? 128000 : 640;
}

constexpr int32
empty_right(Outline outline)
{
	return outline == Outline::kTriangle ? -128000 : -1;
}

// Widens [low, high] to take value in.
inline void
widen(int32 value, int32* low, int32* high)
{
	*low = value < *low ? value : *low;
	*high = value > *high ? value : *high;
}

// The per-polygon set-up of the fillers for kCorners corners, 3 (a
// triangle) or 4 (a quadrilateral): the corners' extents, taken once, and
// the rows inside the canvas. False when the polygon draws nothing: wholly
// above or below the canvas (a triangle also wholly beside it), or taller
// than half the span buffer, which both span lists must fit into.
template<int32 kCorners>
inline bool
set_up_polygon(const CanvasPoint* corners, uint32 color, const SpanCanvas& canvas,
	PolygonSetup* polygon)
{
	static_assert(kCorners == 3 || kCorners == 4, "a triangle or a quadrilateral");
	polygon->cornerCount = kCorners;
	polygon->outline = kCorners == 3 ? Outline::kTriangle : Outline::kQuadrilateral;
	polygon->color = color;
	polygon->minX = polygon->maxX = corners[0].x;
	polygon->minY = polygon->maxY = corners[0].y;
	polygon->corners = corners;
	for (int32 i = 1; i < kCorners; i++) {
		widen(corners[i].x, &polygon->minX, &polygon->maxX);
		widen(corners[i].y, &polygon->minY, &polygon->maxY);
	}

	if (kCorners == 3) {
		if (polygon->minY > canvas.height - 1 || polygon->maxY < 0 || polygon->maxX < 0
			|| polygon->minX > canvas.width - 1)
			return false;
	} else {
		// No test on x here, and one row more at the bottom: a quadrilateral
		// wholly beside the canvas is walked and then clipped away.
		if (polygon->minY > canvas.height || polygon->maxY < 0)
			return false;
	}
	// Both span lists of a taller polygon would not fit into the buffer.
	if (polygon->maxY - polygon->minY + 1 > canvas.spanEntries / 2)
		return false;

	polygon->firstRow = polygon->minY < 0 ? 0 : polygon->minY;
	polygon->lastRow = polygon->maxY > canvas.height - 1 ? canvas.height - 1 : polygon->maxY;
	return true;
}

#endif
