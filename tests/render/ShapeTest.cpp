// The shape model: fixed-point transform, sort, shading and drawing.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "CanvasPixels.h"
#include "CaseName.h"
#include "EyeGeometry.h"
#include "Screen.h"
#include "shape.h"

namespace {

struct ProjectionCase {
	const char* name;
	float roll, pitch, yaw;
	int32 px, py, pz; // model units
	// Stages of the transform in stored units.
	int32 x1, x2, z2, y3, z3, divisor;
	// The projection.
	int32 projX, projY, depth;
};

void
PrintTo(const ProjectionCase& c, std::ostream* os)
{
	*os << c.name;
}

const ProjectionCase kProjections[] = {
	{"front pole at rest", 0, 0, 0, 0, 0, 100, 0, 0, 6399, 0, 6398, 100, 0, 0, 99},
	// No bias on x1; the bias of 32760 on x2 keeps it at 6399.
	{"right at rest", 0, 0, 0, 100, 0, 0, 6399, 6399, 0, 0, 0, 141, 45, 0, 0},
	// The arithmetic shift rounds x1 down to -6400; the bias takes x2 away
	// from zero to -6401.
	{"left at rest", 0, 0, 0, -100, 0, 0, -6400, -6401, 0, 0, 0, 141, -45, 0, 0},
	{"front pole pitched up", 0, 0.5f, 0, 0, 0, 100, 0, 0, 6399, -3069, 5615, 105, 0, -29, 87},
	// A positive yaw swings the front toward -x.
	{"front pole yawed", 0, 0, 0.5f, 0, 0, 100, 0, -3069, 5616, 0, 5615, 105, -29, 0, 87},
	// A positive roll turns +x toward +y.
	{"right rolled", 0.5f, 0, 0, 100, 0, 0, 5616, 5616, 0, 3068, 0, 141, 39, 21, 0},
};

class Projection : public testing::TestWithParam<ProjectionCase> {};

TEST_P(Projection, GivesTheFixedPointStagesAndTheProjection)
{
	const ProjectionCase& c = GetParam();
	TShape::ViewFactors f = TShape::view_factors(c.roll, c.pitch, c.yaw);
	TShape::ViewPoint v = TShape::transform_point(f, c.px * 64, c.py * 64, c.pz * 64);
	EXPECT_EQ(v.x1, c.x1);
	EXPECT_EQ(v.x2, c.x2);
	EXPECT_EQ(v.z2, c.z2);
	EXPECT_EQ(v.y3, c.y3);
	EXPECT_EQ(v.z3, c.z3);
	EXPECT_EQ(v.divisor, c.divisor);

	auto shape = std::make_unique<TShape>(nullptr);
	ASSERT_EQ(shape->add_point(c.px, c.py, c.pz), 0);
	shape->change_view_point(c.roll, c.pitch, c.yaw);
	EXPECT_EQ(shape->proj_x[0], c.projX);
	EXPECT_EQ(shape->proj_y[0], c.projY);
	EXPECT_EQ(shape->depth[0], c.depth);
}

INSTANTIATE_TEST_SUITE_P(Shape, Projection, testing::ValuesIn(kProjections),
	case_name<ProjectionCase>);

TEST(Shape, FactorsAreTruncatedProductsOf65535)
{
	TShape::ViewFactors rest = TShape::view_factors(0, 0, 0);
	EXPECT_EQ(rest.cos_roll, 65535);
	EXPECT_EQ(rest.sin_roll, 0);
	TShape::ViewFactors half = TShape::view_factors(0.5f, 0.5f, 0.5f);
	EXPECT_EQ(half.cos_pitch, 57512);
	EXPECT_EQ(half.sin_pitch, 31419);
	// Truncated toward zero, not down.
	TShape::ViewFactors negative = TShape::view_factors(-0.5f, 0, 0);
	EXPECT_EQ(negative.sin_roll, -31419);
}

TEST(Shape, PointsBehindTheViewerDoNotDivideByZero)
{
	auto shape = std::make_unique<TShape>(nullptr);
	// Rotated z from 21845 to beyond the viewer: the divisor would be 0 or
	// negative.
	const int32 heights[] = {341, 342, 343, 344, 345, 400, 511};
	for (int32 h : heights)
		shape->add_point(3, 4, h);
	shape->change_view_point(0, 0, 0);
	for (int32 i = 0; i < shape->num_points; i++) {
		TShape::ViewPoint v = TShape::transform_point(TShape::view_factors(0, 0, 0), shape->x[i],
			shape->y[i], shape->z[i]);
		EXPECT_GE(v.divisor, 1);
		EXPECT_EQ(shape->proj_x[i], v.x2 / v.divisor);
	}
}

TEST(Shape, AddPointStoresTimes64AndReturnsTheIndex)
{
	auto shape = std::make_unique<TShape>(nullptr);
	EXPECT_EQ(shape->add_point(1, -2, 3), 0);
	EXPECT_EQ(shape->add_point(0, 0, 100), 1);
	EXPECT_EQ(shape->x[0], 64);
	EXPECT_EQ(shape->y[0], -128);
	EXPECT_EQ(shape->z[0], 192);
	EXPECT_EQ(shape->z[1], 6400);
	EXPECT_EQ(shape->CountPoints(), 2);
}

TEST(Shape, RefusesPointsAndPolygonsBeyondItsCapacity)
{
	auto shape = std::make_unique<TShape>(nullptr);
	for (int32 i = 0; i < TShape::kCapacity; i++)
		ASSERT_EQ(shape->add_point(i % 7, 0, 0), i);
	EXPECT_EQ(shape->add_point(1, 1, 1), -1);
	EXPECT_EQ(shape->CountPoints(), TShape::kCapacity);

	for (int32 i = 0; i < TShape::kCapacity; i++)
		shape->add_poly(0, 1, 2, 3, make_color(1, 2, 3));
	shape->add_poly(4, 5, 6, 7, make_color(9, 9, 9));
	EXPECT_EQ(shape->CountPolys(), TShape::kCapacity);
	EXPECT_EQ(shape->vert1[TShape::kCapacity - 1], 0);
}

// The memory pages of a shape's tables that hold a page of point or
// polygon entries; the tables lie in one mapping from the first point on.
int32
resident_table_pages(const TShape& shape)
{
	const size_t page = (size_t)sysconf(_SC_PAGESIZE);
	const size_t bytes = (size_t)((const char*)(shape.polys + TShape::kCapacity)
		- (const char*)shape.points);
	std::vector<unsigned char> resident((bytes + page - 1) / page);
	if (mincore((void*)shape.points, bytes, resident.data()) != 0)
		return -1;
	int32 count = 0;
	for (unsigned char r : resident)
		count += r & 1;
	return count;
}

// The tables hold every entry up to the capacity, reading 0 until written,
// but an eyeball of 61 points and 60 polygons that has been drawn takes only
// the pages its entries lie in.
TEST(Shape, AnEyeTakesOnlyThePagesOfItsEntries)
{
	T3d canvas(BRect(0, 0, 99, 99), B_FOLLOW_NONE, 100, 100);
	auto shape = std::make_unique<TShape>(&canvas);
	ASSERT_NE(shape->points, nullptr);
	EXPECT_EQ(resident_table_pages(*shape), 0);
	add_eye(shape.get(), 0, 0, 0, 100);
	for (int32 frame = 0; frame < 3; frame++)
		shape->draw(0.3f * frame, 0.2f, -0.4f, 49.5f, 49.5f);
	const size_t page = (size_t)sysconf(_SC_PAGESIZE);
	int32 pointPages = (int32)((61 * sizeof(ShapePoint) + page - 1) / page);
	int32 polyPages = (int32)((60 * sizeof(ShapePoly) + page - 1) / page);
	// One more each where the entries straddle a page boundary.
	EXPECT_LE(resident_table_pages(*shape), pointPages + polyPages + 2);
	EXPECT_EQ(shape->x[TShape::kCapacity - 1], 0);
	EXPECT_EQ(shape->vert4[TShape::kCapacity - 1], 0);
	EXPECT_EQ(shape->color[TShape::kCapacity - 1], (rgb_color{0, 0, 0, 0}));
}

TEST(Shape, RefusesPolygonsWithCornersOutsideThePointTable)
{
	auto shape = std::make_unique<TShape>(nullptr);
	shape->add_poly(-1, 0, 0, 0, make_color(1, 1, 1));
	shape->add_poly(0, TShape::kCapacity, 0, 0, make_color(1, 1, 1));
	shape->add_poly(0, 0, 0, INT32_MIN, make_color(1, 1, 1));
	EXPECT_EQ(shape->CountPolys(), 0);
	shape->add_poly(0, 1, TShape::kCapacity - 1, 2, make_color(1, 1, 1));
	EXPECT_EQ(shape->CountPolys(), 1);
}

TEST(Shape, CalcMidIsTheTruncatedMeanDepth)
{
	auto shape = std::make_unique<TShape>(nullptr);
	shape->add_poly(0, 1, 2, 3, make_color(1, 1, 1));
	shape->add_poly(0, 1, 2, 2, make_color(1, 1, 1));
	shape->depth[0] = 1;
	shape->depth[1] = 2;
	shape->depth[2] = 4;
	shape->depth[3] = 0;
	EXPECT_EQ(shape->calc_mid(0), 7 / 4);
	EXPECT_EQ(shape->calc_mid(1), 11 / 4); // the third corner counts twice
	shape->depth[2] = -7;
	EXPECT_EQ(shape->calc_mid(0), -1); // toward zero: -4 / 4
	EXPECT_EQ(shape->calc_mid(1), -11 / 4);
}

// A shape with one polygon per key, each polygon's four corners on one
// point whose depth is that key; polygon k is coloured (k, k, k).
std::unique_ptr<TShape>
keyed_shape(const std::vector<int32>& keys)
{
	auto shape = std::make_unique<TShape>(nullptr);
	for (size_t k = 0; k < keys.size(); k++) {
		shape->add_point(0, 0, 0);
		shape->depth[k] = keys[k];
		shape->add_poly(k, k, k, k, make_color(k, k, k));
	}
	return shape;
}

std::vector<int32>
row_order(const TShape& shape)
{
	std::vector<int32> order;
	for (int32 i = 0; i < shape.num_polys; i++) {
		// The rows move together: corners and colour stay with their row.
		EXPECT_EQ(shape.vert2[i], shape.vert1[i]);
		EXPECT_EQ(shape.vert4[i], shape.vert1[i]);
		EXPECT_EQ(shape.color[i].red, shape.vert1[i]);
		EXPECT_EQ(shape.mid[i], shape.depth[shape.vert1[i]]);
		order.push_back(shape.vert1[i]);
	}
	return order;
}

struct SortCase {
	std::vector<int32> keys;
	std::vector<int32> order;
};

const SortCase kSorts[] = {
	{{3, 1, 2}, {1, 2, 0}},
	{{}, {}},
	{{5}, {0}},
	{{4, 3, 2, 1, 0}, {4, 3, 2, 1, 0}},
	{{0, 1, 2, 3}, {0, 1, 2, 3}},
	// Equal keys end wherever the passes leave them: the gap-2 pass swaps
	// rows 1 and 3, which puts row 3 before row 2; a stable sort would not.
	{{0, 1, 0, 0}, {0, 3, 2, 1}},
	{{0, 0, 1, 0, 0}, {0, 1, 4, 3, 2}},
};

TEST(Shape, SortPolysOrdersFarToNearInPlace)
{
	for (const SortCase& c : kSorts) {
		auto shape = keyed_shape(c.keys);
		shape->sort_polys();
		EXPECT_EQ(row_order(*shape), c.order);
		// The next sort starts from this order and keeps it.
		shape->sort_polys();
		EXPECT_EQ(row_order(*shape), c.order);
	}
}

class ShapeOnCanvas : public testing::Test {
protected:
	T3d canvas{BRect(0, 0, 99, 99), B_FOLLOW_NONE, 100, 100};
	std::unique_ptr<TShape> shape = std::make_unique<TShape>(&canvas);
	BScreen screen{nullptr};
};

struct BrightnessCase {
	int32 extent;
	int32 brightness;
};

const BrightnessCase kBrightness[] = {
	{0, 10},
	{4, 10},
	{-4, 10},
	{5, 11},
	{10, 15},
	{15, 21},
	{20, 30},
	{21, 32},
	{-21, 32},
	{100, 32},
	{2000000000, 32},
};

TEST_F(ShapeOnCanvas, CalcColorDarkensNarrowPolygons)
{
	const rgb_color colors[] = {make_color(220, 220, 220), make_color(65, 40, 255),
		make_color(32, 248, 32)};
	shape->add_poly(0, 1, 2, 3, colors[0]);
	for (const rgb_color& base : colors)
		for (const BrightnessCase& c : kBrightness) {
			shape->proj_x[0] = c.extent / 2;
			shape->proj_x[2] = c.extent / 2 - c.extent;
			int32 b = c.brightness;
			EXPECT_EQ(shape->calc_color(0, base),
				screen.IndexForColor(b * base.red / 32, b * base.green / 32, b * base.blue / 32))
				<< "extent " << c.extent;
		}

	shape->proj_x[0] = shape->proj_x[2] = 7;
	EXPECT_EQ(screen.ColorForIndex(shape->calc_color(0, colors[0])), make_color(68, 68, 68));
	shape->proj_x[0] = 28;
	EXPECT_EQ(screen.ColorForIndex(shape->calc_color(0, colors[0])), colors[0]);
}

TEST_F(ShapeOnCanvas, DrawWithoutPolygonsChangesNoPixelButProjects)
{
	shape->add_point(100, 0, 0);
	shape->draw(0, 0, 0, 49.5f, 49.5f);
	EXPECT_EQ(painted_count(canvas), 0);
	EXPECT_EQ(shape->proj_x[0], 45);
}

// The model points of a tall, thin outline whose middle corner is the
// larger-x end of both its steep edges: the triangle and the quadrilateral
// fillers differ in that corner's row.
void
add_thin_outline(TShape& shape)
{
	shape.add_point(0, -50, 0);
	shape.add_point(5, 0, 0);
	shape.add_point(0, 50, 0);
	shape.add_point(0, 50, 0);
}

// A polygon whose third and fourth corners are one point index is a
// triangle; one whose fourth corner is another index (here on the same
// spot) is a quadrilateral. Each must come out exactly as its own filler
// paints it, and not as the other one.
TEST_F(ShapeOnCanvas, DispatchesTrianglesAndQuadrilateralsToTheirFillers)
{
	add_thin_outline(*shape);
	shape->add_poly(0, 1, 2, 2, make_color(220, 220, 220));
	auto quadShape = std::make_unique<TShape>(&canvas);
	add_thin_outline(*quadShape);
	quadShape->add_poly(0, 1, 2, 3, make_color(220, 220, 220));

	for (TShape* drawn : {shape.get(), quadShape.get()}) {
		bool triangle = drawn->vert3[0] == drawn->vert4[0];
		canvas.clear();
		drawn->draw(0, 0, 0, 10, 40);

		BPoint p[4];
		for (int32 k = 0; k < 4; k++)
			p[k] = BPoint(10 + drawn->proj_x[k], 40 + drawn->proj_y[k]);
		uint32 word = drawn->calc_color(0, make_color(220, 220, 220)) * 0x01010101u;
		T3d byTriangle(BRect(0, 0, 99, 99), B_FOLLOW_NONE, 100, 100);
		byTriangle.fill_triangle(p[0], p[1], p[2], word);
		T3d byQuadrilateral(BRect(0, 0, 99, 99), B_FOLLOW_NONE, 100, 100);
		byQuadrilateral.fill_4(p[0], p[1], p[2], p[3], word);

		EXPECT_EQ(bitmap_bytes(canvas) == bitmap_bytes(byTriangle), triangle);
		EXPECT_EQ(bitmap_bytes(canvas) == bitmap_bytes(byQuadrilateral), !triangle);
	}
}

TEST_F(ShapeOnCanvas, DrawPaintsFarToNear)
{
	// Three squares one before the other, the nearer ones smaller, in the
	// table in neither depth order: painted far to near, each nearer one
	// shows on top of the farther ones.
	const int32 heights[] = {60, 0, 30};
	const int32 halves[] = {10, 40, 25};
	const rgb_color colors[] = {make_color(32, 248, 32), make_color(220, 220, 220),
		make_color(65, 40, 255)};
	for (int32 s = 0; s < 3; s++) {
		int32 h = halves[s];
		int32 first = shape->add_point(-h, -h, heights[s]);
		shape->add_point(h, -h, heights[s]);
		shape->add_point(h, h, heights[s]);
		shape->add_point(-h, h, heights[s]);
		shape->add_poly(first, first + 1, first + 2, first + 3, colors[s]);
	}
	shape->draw(0, 0, 0, 49.5f, 49.5f);

	ASSERT_EQ(shape->color[0], colors[1]);
	ASSERT_EQ(shape->color[1], colors[2]);
	ASSERT_EQ(shape->color[2], colors[0]);
	// Near: 5 pixels across each way, middle 12, far 18.
	EXPECT_EQ(pixel_at(canvas, 49, 49), shape->calc_color(2, shape->color[2]));
	EXPECT_EQ(pixel_at(canvas, 49, 49 - 9), shape->calc_color(1, shape->color[1]));
	EXPECT_EQ(pixel_at(canvas, 49, 49 - 15), shape->calc_color(0, shape->color[0]));
}

TEST_F(ShapeOnCanvas, ShapeWithoutCanvasProjectsAndDrawsNothing)
{
	auto alone = std::make_unique<TShape>(nullptr);
	alone->add_point(100, 0, 0);
	alone->add_poly(0, 0, 0, 0, make_color(1, 2, 3));
	alone->draw(0, 0, 0, 10, 10);
	EXPECT_EQ(alone->proj_x[0], 45);
}

} // namespace
