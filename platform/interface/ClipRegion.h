// A set of pixels made of non-overlapping integer rectangles: the part of a
// window that a view may draw in, once its ancestors' edges, its children
// and the siblings above it have been cut away.
//
// Thread rules: a value; one thread uses it at a time.
#ifndef VISTREL_CLIP_REGION_H
#define VISTREL_CLIP_REGION_H

#include "SupportDefs.h"

#include <vector>

class BRect;

// An integer rectangle with inclusive edges, like BRect's pixels.
struct IntRect {
	int32 left = 0;
	int32 top = 0;
	int32 right = -1;
	int32 bottom = -1;

	static IntRect FromRect(const BRect& rect);
	bool IsValid() const { return left <= right && top <= bottom; }
	int32 Width() const { return right - left + 1; }
	int32 Height() const { return bottom - top + 1; }
	IntRect Intersect(const IntRect& o) const;
	IntRect Union(const IntRect& o) const;
	bool operator==(const IntRect& o) const
	{
		return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
	}
};

class ClipRegion {
public:
	ClipRegion() = default;
	explicit ClipRegion(const IntRect& rect);

	void IntersectWith(const IntRect& rect);
	void Exclude(const IntRect& rect);
	bool IsEmpty() const { return fRects.empty(); }
	const std::vector<IntRect>& Rects() const { return fRects; }

private:
	std::vector<IntRect> fRects;
};

#endif
