// A set of pixels made of non-overlapping integer rectangles: the part of a
// window that a view may draw in, once its ancestors' edges, its children
// and the siblings above it have been cut away.
//
// Thread rules: a value; one thread uses it at a time.
#ifndef VISTREL_CLIP_REGION_H
#define VISTREL_CLIP_REGION_H

#include "IntRect.h"

#include <vector>

class ClipRegion {
public:
	ClipRegion() = default;
	explicit ClipRegion(const IntRect& rect);

	void IntersectWith(const IntRect& rect);
	// Each unit of the region as factor × factor pixels (a view's region in
	// a window's back buffer at the display's scale).
	void ScaleBy(int32 factor);
	void Exclude(const IntRect& rect);
	bool IsEmpty() const { return fRects.empty(); }
	const std::vector<IntRect>& Rects() const { return fRects; }

private:
	std::vector<IntRect> fRects;
};

#endif
