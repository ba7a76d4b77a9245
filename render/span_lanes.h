// The lane filler: the span lists of eight rows at a time, one row in each
// lane of the processor's 256-bit vectors, from every edge's closed form
// rather than by walking it; then each row written as one 32-byte block. Its
// spans are those of the span-list filler, byte for byte. It serves polygons
// of at most kLaneMaxRows rows whose corners lie within kLaneMaxColumn of
// column 0, with 32 bytes of bitmap after the start of every run, on
// processors with AVX2.
#ifndef VISTREL_SPAN_LANES_H
#define VISTREL_SPAN_LANES_H

#include "polygon_setup.h"

constexpr int32 kLaneMaxRows = 127;
constexpr int32 kLaneMaxColumn = 8191;

// Whether this processor runs the lane filler.
bool processor_has_lanes();

// Whether the lane filler serves the polygon.
inline bool
lanes_serve(const PolygonSetup& polygon, const SpanCanvas& canvas)
{
	// Every row's run, an empty one at the row's start included, begins at
	// a column from 0 to the polygon's rightmost one inside the canvas.
	const int32 lastColumn = canvas.width - 1;
	const int32 reachRight = polygon.maxX < 0 ? 0
		: polygon.maxX > lastColumn           ? lastColumn
											  : polygon.maxX;
	return canvas.lanes && polygon.maxY - polygon.minY + 1 <= kLaneMaxRows
		&& polygon.minX >= -kLaneMaxColumn && polygon.maxX <= kLaneMaxColumn
		&& polygon.lastRow * canvas.bytesPerRow + reachRight + 32 <= canvas.bitsLength
		&& 2 * (kLaneMaxRows + 1) <= canvas.spanEntries;
}

// Fills a polygon of kCorners corners that lanes_serve() accepted: the
// set-up of its edges, its spans and its rows in one function compiled for
// AVX2, which only a processor that has it may run.
template<int32 kCorners>
__attribute__((target("avx2"))) void fill_by_lanes(const PolygonSetup& polygon,
	const SpanCanvas& canvas);

#endif
