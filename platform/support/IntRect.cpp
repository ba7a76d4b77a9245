#include "IntRect.h"

#include "Rect.h"

#include <algorithm>
#include <cmath>

IntRect
IntRect::FromRect(const BRect& rect)
{
	// Pixels are the integer points the rectangle covers; fractions round
	// to the nearest pixel edge.
	return IntRect{(int32)std::floor(rect.left + 0.5f), (int32)std::floor(rect.top + 0.5f),
		(int32)std::floor(rect.right + 0.5f), (int32)std::floor(rect.bottom + 0.5f)};
}

IntRect
IntRect::Intersect(const IntRect& o) const
{
	return IntRect{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
		std::min(bottom, o.bottom)};
}

IntRect
IntRect::Union(const IntRect& o) const
{
	if (!IsValid())
		return o;
	if (!o.IsValid())
		return *this;
	return IntRect{std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
		std::max(bottom, o.bottom)};
}
