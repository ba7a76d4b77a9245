#include "shape.h"

#include <math.h>
#include <sys/mman.h>

#include "EyeShades.h"
#include "Screen.h"
#include "t3d.h"

namespace {

// The transform is 32-bit integer arithmetic. Within the model's limits
// (points closer than 512 model units to the origin) nothing overflows; past
// them the products wrap as 32-bit hardware wraps them, without undefined
// behaviour.
inline int32
mul32(int32 a, int32 b)
{
	return (int32)((uint32)a * (uint32)b);
}

inline int32
add32(int32 a, int32 b)
{
	return (int32)((uint32)a + (uint32)b);
}

inline int32
sub32(int32 a, int32 b)
{
	return (int32)((uint32)a - (uint32)b);
}

// A factor of 65535 × sin or cos of the angle, truncated toward zero: 16
// fractional bits. An angle that is not a number gives 0.
inline int32
unit_factor(double value)
{
	if (!(value >= -1.0 && value <= 1.0))
		return 0;
	return (int32)(65535.0 * value);
}

// Drops the 16 fractional bits of a product after a bias of 32760 toward its
// sign. It is not rounding to nearest: the bias is 32760, not 32768, and the
// shift floors, so -6400 × 65535 comes out as -6401. That is the output.
inline int32
shift_biased(int32 product)
{
	return product >= 0 ? add32(product, 32760) >> 16 : sub32(product, 32760) >> 16;
}

// The viewer's distance along +z, in stored units (343.75 model units).
constexpr int32 kViewerZ = 22000;
constexpr int32 kPerspectiveScale = 155;

} // namespace

struct TShape::Tables {
	ShapePoint points[kCapacity];
	ShapePoly polys[kCapacity];
};

namespace {

// Fresh anonymous pages read as zeros and take memory only once written.
void*
map_zero_pages(size_t size)
{
	void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	return pages == MAP_FAILED ? nullptr : pages;
}

} // namespace

TShape::TShape(T3d* target)
	: TShape(target, (Tables*)map_zero_pages(sizeof(Tables)))
{
}

TShape::TShape(T3d* target, Tables* tables)
	: canvas(target)
	, points(tables != nullptr ? tables->points : nullptr)
	, polys(tables != nullptr ? tables->polys : nullptr)
{
}

TShape::~TShape()
{
	if (points != nullptr)
		munmap(points, sizeof(Tables));
}

int32
TShape::add_point(int32 px, int32 py, int32 pz)
{
	if (points == nullptr || num_points >= kCapacity)
		return -1;
	ShapePoint& point = points[num_points];
	point.x = mul32(px, 64);
	point.y = mul32(py, 64);
	point.z = mul32(pz, 64);
	return num_points++;
}

void
TShape::add_poly(int32 a, int32 b, int32 c, int32 d, rgb_color base)
{
	if (polys == nullptr || num_polys >= kCapacity)
		return;
	const int32 corners[4] = {a, b, c, d};
	for (int32 corner : corners)
		if (corner < 0 || corner >= kCapacity)
			return;
	polys[num_polys] = ShapePoly{a, b, c, d, base, 0};
	num_polys++;
	for (int32 corner : corners)
		highest_corner = corner > highest_corner ? corner : highest_corner;
}

TShape::ViewFactors
TShape::view_factors(float roll, float pitch, float yaw)
{
	return ViewFactors{
		unit_factor(cos((double)roll)),
		unit_factor(sin((double)roll)),
		unit_factor(cos((double)pitch)),
		unit_factor(sin((double)pitch)),
		unit_factor(cos((double)yaw)),
		unit_factor(sin((double)yaw)),
	};
}

namespace {

// One point's transform, which the frame's loop over points takes inline.
inline TShape::ViewPoint
transformed(const TShape::ViewFactors& f, int32 px, int32 py, int32 pz)
{
	TShape::ViewPoint v;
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

} // namespace

TShape::ViewPoint
TShape::transform_point(const ViewFactors& f, int32 px, int32 py, int32 pz)
{
	return transformed(f, px, py, pz);
}

void
TShape::change_view_point(float roll, float pitch, float yaw)
{
	const ViewFactors factors = view_factors(roll, pitch, yaw);
	for (int32 i = 0; i < num_points; i++) {
		ShapePoint& point = points[i];
		const ViewPoint v = transformed(factors, point.x, point.y, point.z);
		point.proj_x = v.x2 / v.divisor;
		point.proj_y = v.y3 / v.divisor;
		point.depth = v.z3 / 64;
	}
}

namespace {

// The sort key: the mean depth of a polygon's four corners, truncated
// toward zero; a triangle's third corner counts twice.
inline int32
mean_depth(const ShapePoint* points, const ShapePoly& poly)
{
	return (points[poly.vert1].depth + points[poly.vert2].depth + points[poly.vert3].depth
			   + points[poly.vert4].depth)
		/ 4;
}

} // namespace

int32
TShape::calc_mid(int32 i)
{
	if (polys == nullptr || i < 0 || i >= kCapacity)
		return 0;
	return mean_depth(points, polys[i]);
}

void
TShape::sort_polys()
{
	for (int32 i = 0; i < num_polys; i++)
		polys[i].mid = mean_depth(points, polys[i]);

	// Shell sort in place: the order the last frame left is nearly sorted
	// already. Equal keys are never swapped with each other directly.
	for (int32 gap = num_polys / 2; gap > 0; gap /= 2) {
		for (int32 i = gap; i < num_polys; i++) {
			for (int32 j = i - gap; j >= 0 && polys[j].mid > polys[j + gap].mid; j -= gap) {
				ShapePoly moved = polys[j];
				polys[j] = polys[j + gap];
				polys[j + gap] = moved;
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
inline uint8
shaded_index(const BScreen& screen, int32 fromX, int32 toX, rgb_color base)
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

uint8
TShape::calc_color(int32 i, rgb_color base)
{
	if (polys == nullptr || i < 0 || i >= kCapacity)
		return 0;
	// A canvas in no window gets the default screen: the palette is one.
	BScreen screen(canvas != nullptr ? canvas->Window() : nullptr);
	return shaded_index(screen, points[polys[i].vert1].proj_x, points[polys[i].vert3].proj_x,
		base);
}

void
TShape::draw(float roll, float pitch, float yaw, float cx, float cy)
{
	change_view_point(roll, pitch, yaw);
	sort_polys();
	if (canvas == nullptr)
		return;

	// Each point's canvas pixel once, rather than once for every polygon
	// it is a corner of: the corner the fillers make of the BPoint
	// (cx + proj_x, cy + proj_y), or one that they refuse. A polygon may
	// name points that were never added; theirs is made where it is used.
	// A canvas of a pixel scale N is drawn at N times the size: the centre
	// and the projection N times larger before the perspective divide, so
	// that every edge lies on the canvas's own pixels; the shades come from
	// the projection at the canvas's size in units, as at scale 1.
	const int32 scale = canvas->PixelScale();
	const ViewFactors factors = scale == 1 ? ViewFactors{} : view_factors(roll, pitch, yaw);
	const float scx = cx * (float)scale, scy = cy * (float)scale;
	auto canvas_corner = [cx, cy, scale, &factors, scx, scy](const ShapePoint& point) {
		CanvasPoint corner;
		BPoint at(cx + point.proj_x, cy + point.proj_y);
		if (scale != 1) {
			const ViewPoint v = transformed(factors, point.x, point.y, point.z);
			at = BPoint(scx + (float)((int64)v.x2 * scale / v.divisor),
				scy + (float)((int64)v.y3 * scale / v.divisor));
		}
		if (!T3d::canvas_point(at, &corner))
			corner = CanvasPoint{INT32_MIN, INT32_MIN};
		return corner;
	};
	for (int32 i = 0; i < num_points; i++)
		points[i].canvas = canvas_corner(points[i]);
	const bool allAdded = highest_corner < num_points;
	auto corner_of = [&](int32 index) {
		return allAdded || index < num_points ? points[index].canvas
											  : canvas_corner(points[index]);
	};

	// One screen for the frame: its palette is the one calc_color() would
	// look each polygon's colour up in.
	BScreen screen(canvas->Window());
	for (int32 i = 0; i < num_polys; i++) {
		const ShapePoly& poly = polys[i];
		const CanvasPoint corners[4] = {corner_of(poly.vert1), corner_of(poly.vert2),
			corner_of(poly.vert3), corner_of(poly.vert4)};
		const uint32 word = shaded_index(screen, points[poly.vert1].proj_x,
								points[poly.vert3].proj_x, poly.color)
			* 0x01010101u;
		canvas->fill_corners(corners, poly.vert3 == poly.vert4 ? 3 : 4, word);
	}
}
