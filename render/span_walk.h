// The span-list filler: every edge walked into the span lists, then every
// visible row written from its leftmost to its rightmost recorded column.
// It serves every polygon that the set-up passes, up to T3d::kMaxSpanRows
// rows and corners up to T3d::kMaxCoordinate, on any processor.
#ifndef VISTREL_SPAN_WALK_H
#define VISTREL_SPAN_WALK_H

#include "polygon_setup.h"

void walk_polygon(const PolygonSetup& polygon, const SpanCanvas& canvas);

#endif
