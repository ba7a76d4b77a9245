// A rectangle of 32-bit floats with inclusive edges: (0, 0, 9, 9) covers ten
// pixels in each direction. A rectangle whose right is left of its left (or
// whose bottom is above its top) is not valid; the default one is
// (0, 0, -1, -1).
#ifndef VISTREL_RECT_H
#define VISTREL_RECT_H

#include "Point.h"

// Holds four edges as plain public floats and does all its geometry on them directly, without
// sorting or checking the edges on construction or change. Moving goes through OffsetBy(), with
// the copying variants working on a copy. Intersection can yield an invalid rectangle, so callers
// test IsValid() before using the result as an area.
class VISTREL_EXPORT BRect {
public:
	float left = 0;
	float top = 0;
	float right = -1;
	float bottom = -1;

	constexpr BRect() = default;
	constexpr BRect(float l, float t, float r, float b)
		: left(l)
		, top(t)
		, right(r)
		, bottom(b)
	{
	}
	constexpr BRect(BPoint leftTop, BPoint rightBottom)
		: left(leftTop.x)
		, top(leftTop.y)
		, right(rightBottom.x)
		, bottom(rightBottom.y)
	{
	}

	void Set(float l, float t, float r, float b)
	{
		left = l;
		top = t;
		right = r;
		bottom = b;
	}

	constexpr BPoint LeftTop() const { return BPoint(left, top); }
	constexpr BPoint RightBottom() const { return BPoint(right, bottom); }
	constexpr BPoint LeftBottom() const { return BPoint(left, bottom); }
	constexpr BPoint RightTop() const { return BPoint(right, top); }

	// The distance between the edges, one less than the pixels covered: 9 for edges 0 and 9.
	constexpr float Width() const { return right - left; }
	constexpr float Height() const { return bottom - top; }
	// Whole pixels covered: Width() + 1, rounded to an integer.
	int32 IntegerWidth() const;
	int32 IntegerHeight() const;
	constexpr bool IsValid() const { return left <= right && top <= bottom; }

	void OffsetBy(float dx, float dy)
	{
		left += dx;
		right += dx;
		top += dy;
		bottom += dy;
	}
	void OffsetBy(BPoint delta) { OffsetBy(delta.x, delta.y); }
	// Turns the target into a distance from the present left top corner, so right and bottom move
	// along.
	void OffsetTo(float x, float y) { OffsetBy(x - left, y - top); }
	void OffsetTo(BPoint where) { OffsetTo(where.x, where.y); }
	BRect OffsetByCopy(float dx, float dy) const
	{
		BRect r = *this;
		r.OffsetBy(dx, dy);
		return r;
	}
	BRect OffsetToCopy(float x, float y) const
	{
		BRect r = *this;
		r.OffsetTo(x, y);
		return r;
	}
	BRect OffsetToCopy(BPoint where) const { return OffsetToCopy(where.x, where.y); }
	// Each edge moves, so the width shrinks by twice dx; negative values grow the rectangle.
	// Insetting (0, 0, 9, 9) by 5 gives (5, 5, 4, 4), which is not valid.
	void InsetBy(float dx, float dy)
	{
		left += dx;
		right -= dx;
		top += dy;
		bottom -= dy;
	}

	constexpr bool Contains(BPoint p) const
	{
		return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
	}
	constexpr bool Intersects(const BRect& r) const
	{
		// Edges are inclusive, so rectangles that merely share an edge intersect.
		return IsValid() && r.IsValid() && left <= r.right && r.left <= right && top <= r.bottom
			&& r.top <= bottom;
	}
	BRect operator&(const BRect& r) const; // intersection
	BRect operator|(const BRect& r) const; // union

	constexpr bool operator==(const BRect& r) const
	{
		return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
	}
	constexpr bool operator!=(const BRect& r) const { return !(*this == r); }
};

inline int32
BRect::IntegerWidth() const
{
	// One for the inclusive edge and a half so that the cast rounds: 9 gives 10.5 and so 10, and
	// the default rectangle's -1 gives 0.
	return (int32)(right - left + 1.5f);
}
inline int32
BRect::IntegerHeight() const
{
	return (int32)(bottom - top + 1.5f);
}

inline BRect
BRect::operator&(const BRect& r) const
{
	// Without overlap the edges cross: (0, 0, 4, 4) and (6, 0, 9, 4) give (6, 0, 4, 4).
	return BRect(left > r.left ? left : r.left, top > r.top ? top : r.top,
		right < r.right ? right : r.right, bottom < r.bottom ? bottom : r.bottom);
}

inline BRect
BRect::operator|(const BRect& r) const
{
	// The bounding rectangle, including any gap between the two.
	return BRect(left < r.left ? left : r.left, top < r.top ? top : r.top,
		right > r.right ? right : r.right, bottom > r.bottom ? bottom : r.bottom);
}

inline void
BPoint::ConstrainTo(BRect rect)
{
	if (x < rect.left)
		x = rect.left;
	// Tested after the left edge, so right wins when the edges are crossed.
	if (x > rect.right)
		x = rect.right;
	if (y < rect.top)
		y = rect.top;
	if (y > rect.bottom)
		y = rect.bottom;
}

#endif
