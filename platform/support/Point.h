// A point in a two-dimensional coordinate system of 32-bit floats.
#ifndef VISTREL_POINT_H
#define VISTREL_POINT_H

#include "SupportDefs.h"

class BRect;

class VISTREL_EXPORT BPoint {
public:
	float x = 0;
	float y = 0;

	constexpr BPoint() = default;
	constexpr BPoint(float px, float py)
		: x(px)
		, y(py)
	{
	}

	void Set(float px, float py)
	{
		x = px;
		y = py;
	}
	// Moves the point into the rectangle, if it lies outside.
	void ConstrainTo(BRect rect);

	constexpr BPoint operator+(const BPoint& o) const { return BPoint(x + o.x, y + o.y); }
	constexpr BPoint operator-(const BPoint& o) const { return BPoint(x - o.x, y - o.y); }
	BPoint& operator+=(const BPoint& o)
	{
		x += o.x;
		y += o.y;
		return *this;
	}
	BPoint& operator-=(const BPoint& o)
	{
		x -= o.x;
		y -= o.y;
		return *this;
	}
	// Exact equality of both coordinates.
	constexpr bool operator==(const BPoint& o) const { return x == o.x && y == o.y; }
	constexpr bool operator!=(const BPoint& o) const { return !(*this == o); }
};

inline constexpr BPoint B_ORIGIN(0, 0);

#endif
