// An integer rectangle with inclusive edges, like BRect's pixels: the
// unit in which windows, their back buffers and the display back ends
// count the pixels they draw, clip and send.
//
// Thread rules: a value; one thread uses it at a time.
#ifndef VISTREL_INT_RECT_H
#define VISTREL_INT_RECT_H

#include "SupportDefs.h"

#include <algorithm>

class BRect;

struct IntRect {
	int32 left = 0;
	int32 top = 0;
	int32 right = -1;
	int32 bottom = -1;

	static IntRect FromRect(const BRect& rect);
	bool IsValid() const { return left <= right && top <= bottom; }
	int32 Width() const { return right - left + 1; }
	int32 Height() const { return bottom - top + 1; }
	IntRect Intersect(const IntRect& o) const
	{
		return IntRect{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
			std::min(bottom, o.bottom)};
	}
	IntRect Union(const IntRect& o) const
	{
		if (!IsValid())
			return o;
		if (!o.IsValid())
			return *this;
		return IntRect{std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
			std::max(bottom, o.bottom)};
	}
	bool operator==(const IntRect& o) const
	{
		return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
	}
};

#endif
