#include "shape.h"

#include <math.h>

#include "EyeShades.h"
#include "Screen.h"
#include "t3d.h"

namespace {

// The transform is 32-bit integer arithmetic. Within the model's limits
// (points closer than 512 model units to the origin) nothing overflows; past
// them the products wrap as 32-bit hardware wraps them, without undefined
// behaviour.
inline int32 mul32(int32 a, int32 b)
{
	return (int32)((uint32)a * (uint32)b);
}

inline int32 add32(int32 a, int32 b)
{
	return (int32)((uint32)a + (uint32)b);
}

inline int32 sub32(int32 a, int32 b)
{
	return (int32)((uint32)a - (uint32)b);
}

// A factor of 65535 × sin or cos of the angle, truncated toward zero: 16
// fractional bits. An angle that is not a number gives 0.
inline int32 unit_factor(double value)
{
	if (!(value >= -1.0 && value <= 1.0))
		return 0;
	return (int32)(65535.0 * value);
}

// Drops the 16 fractional bits of a product after a bias of 32760 toward its
// sign. It is not rounding to nearest: the bias is 32760, not 32768, and the
// shift floors, so -6400 × 65535 comes out as -6401. That is the output.
inline int32 shift_biased(int32 product)
{
	return product >= 0 ? add32(product, 32760) >> 16 : sub32(product, 32760) >> 16;
}

// The viewer's distance along +z, in stored units (343.75 model units).
constexpr int32 kViewerZ = 22000;
constexpr int32 kPerspectiveScale = 155;

} // namespace

TShape::TShape(T3d* canvas)
	: canvas(canvas)
{
}

TShape::~TShape() = default;

int32 TShape::add_point(int32 px, int32 py, int32 pz)
{
	if (num_points >= kCapacity)
		return -1;
	x[num_points] = mul32(px, 64);
	y[num_points] = mul32(py, 64);
	z[num_points] = mul32(pz, 64);
	return num_points++;
}

void TShape::add_poly(int32 a, int32 b, int32 c, int32 d, rgb_color base)
{
	if (num_polys >= kCapacity)
		return;
	const int32 corners[4] = {a, b, c, d};
	for (int32 corner : corners)
		if (corner < 0 || corner >= kCapacity)
			return;
	vert1[num_polys] = a;
	vert2[num_polys] = b;
	vert3[num_polys] = c;
	vert4[num_polys] = d;
	color[num_polys] = base;
	mid[num_polys] = 0;
	num_polys++;
}

TShape::ViewFactors TShape::view_factors(float roll, float pitch, float yaw)
{
	return ViewFactors{
		unit_factor(cos((double)roll)), unit_factor(sin((double)roll)),
		unit_factor(cos((double)pitch)), unit_factor(sin((double)pitch)),
		unit_factor(cos((double)yaw)), unit_factor(sin((double)yaw)),
	};
}

TShape::ViewPoint TShape::transform_point(const ViewFactors& f, int32 px, int32 py, int32 pz)
{
	ViewPoint v;
	// Roll, about the viewing axis; no rounding bias.
	v.x1 = sub32(mul32(px, f.cos_roll), mul32(py, f.sin_roll)) >> 16;
	v.y1 = add32(mul32(px, f.sin_roll), mul32(py, f.cos_roll)) >> 16;
	// Yaw, about the vertical axis; the bias on x2 only.
	v.x2 = shift_biased(sub32(mul32(v.x1, f.cos_yaw), mul32(pz, f.sin_yaw)));
	v.z2 = add32(mul32(v.x1, f.sin_yaw), mul32(pz, f.cos_yaw)) >> 16;
	// Pitch, about the horizontal axis; the bias on y3 only.
	v.y3 = shift_biased(sub32(mul32(v.y1, f.cos_pitch), mul32(v.z2, f.sin_pitch)));
	v.z3 = add32(mul32(v.y1, f.sin_pitch), mul32(v.z2, f.cos_pitch)) >> 16;
	// A point at or behind the viewer would make the divisor 0 or negative;
	// it is projected as if it lay on the nearest plane.
	v.divisor = sub32(kViewerZ, v.z3) / kPerspectiveScale;
	if (v.divisor < 1)
		v.divisor = 1;
	return v;
}

void TShape::change_view_point(float roll, float pitch, float yaw)
{
	const ViewFactors factors = view_factors(roll, pitch, yaw);
	for (int32 i = 0; i < num_points; i++) {
		ViewPoint v = transform_point(factors, x[i], y[i], z[i]);
		proj_x[i] = v.x2 / v.divisor;
		proj_y[i] = v.y3 / v.divisor;
		depth[i] = v.z3 / 64;
	}
}

int32 TShape::calc_mid(int32 i)
{
	if (i < 0 || i >= kCapacity)
		return 0;
	return (depth[vert1[i]] + depth[vert2[i]] + depth[vert3[i]] + depth[vert4[i]]) / 4;
}

void TShape::sort_polys()
{
	for (int32 i = 0; i < num_polys; i++)
		mid[i] = calc_mid(i);

	// Shell sort in place: the order the last frame left is nearly sorted
	// already. Equal keys are never swapped with each other directly.
	for (int32 gap = num_polys / 2; gap > 0; gap /= 2) {
		for (int32 i = gap; i < num_polys; i++) {
			for (int32 j = i - gap; j >= 0 && mid[j] > mid[j + gap]; j -= gap) {
				int32 k = j + gap;
				int32 m = mid[j]; mid[j] = mid[k]; mid[k] = m;
				int32 v1 = vert1[j]; vert1[j] = vert1[k]; vert1[k] = v1;
				int32 v2 = vert2[j]; vert2[j] = vert2[k]; vert2[k] = v2;
				int32 v3 = vert3[j]; vert3[j] = vert3[k]; vert3[k] = v3;
				int32 v4 = vert4[j]; vert4[j] = vert4[k]; vert4[k] = v4;
				rgb_color c = color[j]; color[j] = color[k]; color[k] = c;
			}
		}
	}
}

namespace {

// Squared pixels of diagonal extent per brightness step.
constexpr int64 kExtentPerShade = 20;

// The shading of calc_color(): the palette index of base darkened by the
// horizontal extent of a polygon's diagonal on the canvas, from the darkest
// shade (10/32) below 5 pixels up to full brightness from 21 pixels on.
// Squared in 64 bits, so that no extent can wrap into a dark shade.
inline uint8 shaded_index(const BScreen& screen, int32 fromX, int32 toX, rgb_color base)
{
	int64 extent = (int64)fromX - (int64)toX;
	int64 brightness = extent * extent / kExtentPerShade + kDarkestShade;
	if (brightness > kFullShade)
		brightness = kFullShade;
	int32 b = (int32)brightness;
	return screen.IndexForColor(shade_component(base.red, b), shade_component(base.green, b),
		shade_component(base.blue, b), base.alpha);
}

} // namespace

uint8 TShape::calc_color(int32 i, rgb_color base)
{
	if (i < 0 || i >= kCapacity)
		return 0;
	// A canvas in no window gets the default screen: the palette is one.
	BScreen screen(canvas != nullptr ? canvas->Window() : nullptr);
	return shaded_index(screen, proj_x[vert1[i]], proj_x[vert3[i]], base);
}

void TShape::draw(float roll, float pitch, float yaw, float cx, float cy)
{
	change_view_point(roll, pitch, yaw);
	sort_polys();
	if (canvas == nullptr)
		return;

	// One screen for the frame: its palette is the one calc_color() would
	// look each polygon's colour up in.
	BScreen screen(canvas->Window());
	for (int32 i = 0; i < num_polys; i++) {
		const int32 corners[4] = {vert1[i], vert2[i], vert3[i], vert4[i]};
		BPoint p[4];
		for (int32 k = 0; k < 4; k++)
			p[k] = BPoint(cx + proj_x[corners[k]], cy + proj_y[corners[k]]);

		uint32 word = shaded_index(screen, proj_x[corners[0]], proj_x[corners[2]], color[i])
			* 0x01010101u;
		if (vert3[i] == vert4[i])
			canvas->fill_triangle(p[0], p[1], p[2], word);
		else
			canvas->fill_4(p[0], p[1], p[2], p[3], word);
	}
}
