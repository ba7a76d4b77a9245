#include "IntRect.h"

#include "Rect.h"

#include <cmath>

IntRect
IntRect::FromRect(const BRect& rect)
{
	// Pixels are the integer points the rectangle covers; fractions round
	// to the nearest pixel edge.
	return IntRect{(int32)std::floor(rect.left + 0.5f), (int32)std::floor(rect.top + 0.5f),
		(int32)std::floor(rect.right + 0.5f), (int32)std::floor(rect.bottom + 0.5f)};
}
