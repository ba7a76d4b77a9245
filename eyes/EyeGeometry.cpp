#include "EyeGeometry.h"

#include <math.h>

#include "EyeShades.h"
#include "shape.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int32 kRings = 6;
constexpr int32 kRingPoints = 10;
constexpr int32 kWhiteBands = 3;

// Truncates toward zero; a coordinate that is not a number, or does not fit,
// becomes the nearest value that does (0 for NaN).
int32
truncate(float value)
{
	if (!(value == value))
		return 0;
	if (value >= 2147483648.0f)
		return INT32_MAX;
	if (value < -2147483648.0f)
		return INT32_MIN;
	return (int32)value;
}

} // namespace

rgb_color
make_color(uchar red, uchar green, uchar blue)
{
	return rgb_color{red, green, blue, 255};
}

void
add_eye(TShape* shape, float x, float y, float z, float r)
{
	if (shape == nullptr)
		return;

	int32 pole = shape->add_point(truncate(x), truncate(y), truncate(z + r));
	if (pole < 0)
		return;

	for (int32 u = 0; u < kRings; u++) {
		// The ring's radius is a float; the offsets from it are worked out
		// in double.
		float v = (float)((double)r * (kRings - u) / kRings);
		float height = (float)sqrt((double)r * r - (double)v * v);
		for (int32 i = 0; i < kRingPoints; i++) {
			double angle = kTwoPi * i / kRingPoints;
			// Each offset is rounded to float before the centre is added.
			float across = (float)((double)v * sin(angle));
			float up = (float)((double)v * cos(angle));
			shape->add_point(truncate(x + across), truncate(y + up), truncate(z + height));
		}
	}

	const rgb_color white = make_color(kEyeWhite.red, kEyeWhite.green, kEyeWhite.blue);
	const rgb_color iris = make_color(kEyeIris.red, kEyeIris.green, kEyeIris.blue);
	const rgb_color pupil = make_color(kEyePupil.red, kEyePupil.green, kEyePupil.blue);

	for (int32 u = 0; u < kRings - 1; u++) {
		const rgb_color band = u < kWhiteBands ? white : iris;
		int32 ring = pole + 1 + kRingPoints * u;
		int32 next = ring + kRingPoints;
		for (int32 k = 0; k < kRingPoints - 1; k++)
			shape->add_poly(ring + k, ring + k + 1, next + k + 1, next + k, band);
		shape->add_poly(ring + kRingPoints - 1, ring, next, next + kRingPoints - 1, band);
	}

	// Triangles are written with the pole as both third and fourth corner.
	int32 inner = pole + 1 + kRingPoints * (kRings - 1);
	for (int32 j = 0; j < kRingPoints - 1; j++)
		shape->add_poly(inner + j, inner + j + 1, pole, pole, pupil);
	shape->add_poly(inner + kRingPoints - 1, inner, pole, pole, pupil);
}
