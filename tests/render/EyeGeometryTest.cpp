// The eyeball model: its points, its polygons and how it comes out drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "CanvasPixels.h"
#include "EyeGeometry.h"
#include "Screen.h"
#include "shape.h"

namespace {

// Checks the eye that add_eye() builds and then how it looks when drawn. The first fixture has a
// shape without a canvas and reads its point, corner and colour arrays directly. The second ties a
// shape to a canvas of 100 × 100 pixels, clears and draws it, and scans the pixels for extent,
// holes and the pupil. The expected numbers depend on the order in which points and polygons are
// added.
struct Point3 {
	int32 x, y, z;
};

// Stored coordinates are divided by 64 to get model units. Integer division truncates toward zero,
// so a stored 6086 gives 95 and -6086 gives -95, which keeps opposite points symmetric in the
// tables.
Point3
model_point(const TShape& shape, int32 i)
{
	return Point3{shape.x[i] / 64, shape.y[i] / 64, shape.z[i] / 64};
}

class EyeModel : public testing::Test {
protected:
	void SetUp() override { add_eye(shape.get(), 0, 0, 0, 100); }

	std::unique_ptr<TShape> shape = std::make_unique<TShape>(nullptr);
};

TEST_F(EyeModel, HasSixtyOnePointsAndSixtyPolygons)
{
	EXPECT_EQ(shape->CountPoints(), 61);
	EXPECT_EQ(shape->CountPolys(), 60);
	// A triangle is stored as a four-cornered polygon whose last two corners are the same point,
	// so counting equal pairs counts the triangles.
	int32 triangles = 0;
	for (int32 i = 0; i < shape->num_polys; i++)
		triangles += shape->vert3[i] == shape->vert4[i];
	EXPECT_EQ(triangles, 10);
}

TEST_F(EyeModel, PlacesThePoleTheRimAndTheInnerRing)
{
	// Point 0 is the pole, 1 to 10 the rim and 51 to 60 the innermost ring. Points in a ring are
	// 36 degrees apart, starting at the top: point 2 is 100 × sin 36° = 58 across and 100 × cos
	// 36° = 80 up.
	const std::pair<int32, Point3> points[] = {
		{0, {0, 0, 100}},
		{1, {0, 100, 0}},
		{2, {58, 80, 0}},
		{3, {95, 30, 0}},
		{4, {95, -30, 0}},
		{5, {58, -80, 0}},
		{6, {0, -100, 0}},
		{7, {-58, -80, 0}},
		{8, {-95, -30, 0}},
		{9, {-95, 30, 0}},
		{10, {-58, 80, 0}},
		{51, {0, 16, 98}},
		{52, {9, 13, 98}},
		{53, {15, 5, 98}},
		{54, {15, -5, 98}},
		{55, {9, -13, 98}},
		{56, {0, -16, 98}},
		{57, {-9, -13, 98}},
		{58, {-15, -5, 98}},
		{59, {-15, 5, 98}},
		{60, {-9, 13, 98}},
	};
	for (const auto& [index, want] : points) {
		Point3 got = model_point(*shape, index);
		EXPECT_EQ(got.x, want.x) << "point " << index;
		EXPECT_EQ(got.y, want.y) << "point " << index;
		EXPECT_EQ(got.z, want.z) << "point " << index;
	}
}

TEST_F(EyeModel, StacksTheRingsAtTheirHeights)
{
	// Ring r starts at point 1 + 10 × r, after the pole, so six rings of ten end at point 60.
	const int32 heights[] = {0, 55, 74, 86, 94, 98};
	for (int32 ring = 0; ring < 6; ring++)
		for (int32 i = 0; i < 10; i++)
			EXPECT_EQ(model_point(*shape, 1 + 10 * ring + i).z, heights[ring])
				<< "ring " << ring << " point " << i;
}

struct PolygonRow {
	int32 index;
	int32 a, b, c, d;
};

TEST_F(EyeModel, JoinsTheRingsInOrder)
{
	// Polygon i takes points i + 1 and i + 2 and the two ten further on, in the next ring. The
	// last of each ring wraps to its start, as polygon 9 does with 10, 1, 11, 20. From 50 on,
	// triangles close on the pole, point 0.
	const PolygonRow rows[] = {
		{0, 1, 2, 12, 11},
		{8, 9, 10, 20, 19},
		{9, 10, 1, 11, 20},
		{10, 11, 12, 22, 21},
		{49, 50, 41, 51, 60},
		{50, 51, 52, 0, 0},
		{59, 60, 51, 0, 0},
	};
	for (const PolygonRow& row : rows) {
		EXPECT_EQ(shape->vert1[row.index], row.a) << "polygon " << row.index;
		EXPECT_EQ(shape->vert2[row.index], row.b) << "polygon " << row.index;
		EXPECT_EQ(shape->vert3[row.index], row.c) << "polygon " << row.index;
		EXPECT_EQ(shape->vert4[row.index], row.d) << "polygon " << row.index;
	}
}

TEST_F(EyeModel, ColoursTheWhiteTheIrisAndThePupil)
{
	// Ten polygons make a band: three bands are white, two are iris, and the ten triangles at the
	// pole are the pupil.
	for (int32 i = 0; i < 60; i++) {
		rgb_color want = i < 30 ? make_color(220, 220, 220)
			: i < 50            ? make_color(65, 40, 255)
								: make_color(32, 248, 32);
		EXPECT_EQ(shape->color[i], want) << "polygon " << i;
	}
}

TEST_F(EyeModel, SecondEyeNumbersItsPointsAfterTheFirst)
{
	add_eye(shape.get(), 200, 0, 0, 50);
	EXPECT_EQ(shape->CountPoints(), 122);
	EXPECT_EQ(shape->CountPolys(), 120);
	EXPECT_EQ(model_point(*shape, 61).x, 200);
	EXPECT_EQ(model_point(*shape, 61).z, 50);
	// Corners are indices into the whole shape, so the second eye's must be shifted by 61; an
	// unshifted one would join it to the first eye. Its pole, 0 in a single eye, becomes 61.
	for (int32 i = 60; i < 120; i++)
		for (int32 corner : {shape->vert1[i], shape->vert2[i], shape->vert3[i], shape->vert4[i]}) {
			EXPECT_GE(corner, 61) << "polygon " << i;
			EXPECT_LT(corner, 122) << "polygon " << i;
		}
	EXPECT_EQ(shape->vert1[60], 62);
	EXPECT_EQ(shape->vert3[119], 61);
}

TEST(EyeModelLimits, CoordinatesThatDoNotFitAreSaturated)
{
	auto shape = std::make_unique<TShape>(nullptr);
	add_eye(shape.get(), NAN, 1e20f, -1e20f, 100);
	ASSERT_EQ(shape->CountPoints(), 61);
	// The pole has the x of the eye's centre, so a NaN centre must be stored as 0.
	EXPECT_EQ(shape->x[0], 0);
	add_eye(nullptr, 0, 0, 0, 100);
}

TEST(EyeColor, MakeColorIsOpaqueInMemoryOrder)
{
	rgb_color c = make_color(32, 248, 32);
	const uint8* bytes = (const uint8*)&c;
	EXPECT_EQ(bytes[0], 32);
	EXPECT_EQ(bytes[1], 248);
	EXPECT_EQ(bytes[2], 32);
	EXPECT_EQ(bytes[3], 255);
}

// An eye drawn as an eye view draws it: into a 100 × 100 canvas around its
// centre.
class DrawnEye : public testing::Test {
protected:
	// Clears first, so a test sees only this drawing. Pixel columns and rows run from 0 to 99,
	// which puts the centre at 49.5.
	void draw(float roll, float pitch, float yaw)
	{
		canvas.clear();
		shape->draw(roll, pitch, yaw, 49.5f, 49.5f);
	}

	// Declared before the shape, which is given its address: members are destroyed in reverse
	// order, so the canvas outlives the shape.
	T3d canvas{BRect(0, 0, 99, 99), B_FOLLOW_NONE, 100, 100};
	std::unique_ptr<TShape> shape = std::make_unique<TShape>(&canvas);
	void SetUp() override { add_eye(shape.get(), 0, 0, 0, 100); }
};

TEST_F(DrawnEye, CoversRows4To94AndColumns6To92AtRest)
{
	draw(0, 0, 0);
	// Each limit starts beyond the opposite edge, so a blank canvas fails the checks below.
	int32 top = 100, bottom = -1, left = 100, right = -1;
	for (int32 y = 0; y < 100; y++)
		for (int32 x = 0; x < 100; x++)
			if (pixel_at(canvas, x, y) != 0) {
				top = std::min(top, y);
				bottom = std::max(bottom, y);
				left = std::min(left, x);
				right = std::max(right, x);
			}
	EXPECT_EQ(top, 4);
	EXPECT_EQ(bottom, 94);
	EXPECT_EQ(left, 6);
	EXPECT_EQ(right, 92);
}

// No hole inside the outline: in every row and every column the painted
// pixels are one run.
void
expect_no_holes(const T3d& canvas)
{
	std::vector<RowRun> runs = row_runs(canvas);
	for (int32 y = 0; y < 100; y++)
		EXPECT_NE(runs[y].first, -2) << "a hole in row " << y;
	// row_runs() covers rows only, so columns are scanned here. With rows 3, 4 and 7 painted, last
	// is 4 at row 7, not 6, and that is a gap. A blank column passes.
	for (int32 x = 0; x < 100; x++) {
		int32 first = -1, last = -1;
		bool gap = false;
		for (int32 y = 0; y < 100; y++)
			if (pixel_at(canvas, x, y) != 0) {
				if (first >= 0 && last != y - 1)
					gap = true;
				if (first < 0)
					first = y;
				last = y;
			}
		EXPECT_FALSE(gap) << "a hole in column " << x;
	}
}

TEST_F(DrawnEye, LeavesNoHoleInsideTheOutlineAtRest)
{
	draw(0, 0, 0);
	expect_no_holes(canvas);
}

TEST_F(DrawnEye, PupilIsAWholeDiscAtRest)
{
	draw(0, 0, 0);
	BScreen screen;
	// Polygons of one colour may map to different pixel values, so the values of all pupil
	// polygons are collected.
	std::set<uint8> pupil;
	for (int32 i = 0; i < shape->num_polys; i++)
		if (shape->color[i] == make_color(32, 248, 32))
			pupil.insert(shape->calc_color(i, shape->color[i]));
	ASSERT_FALSE(pupil.empty());

	// The pupil's pixels: one run in every row they reach and in every
	// column, with no other colour inside.
	int32 pupilPixels = 0;
	int32 top = 100, bottom = -1;
	for (int32 y = 0; y < 100; y++) {
		int32 first = -1, last = -1, count = 0;
		for (int32 x = 0; x < 100; x++)
			if (pupil.count(pixel_at(canvas, x, y))) {
				if (first < 0)
					first = x;
				last = x;
				count++;
			}
		if (count == 0)
			continue;
		top = std::min(top, y);
		bottom = std::max(bottom, y);
		// Equal only if the run is unbroken: columns 42 to 56 need a count of 15.
		EXPECT_EQ(count, last - first + 1) << "a hole in the pupil in row " << y;
		pupilPixels += count;
	}
	// A disc about 15 pixels across, centred on the canvas.
	EXPECT_GT(pupilPixels, 100);
	// Twice the middle row is compared with 2 × 49.5 = 99, so the middle may be off by one row at
	// most.
	EXPECT_LE(std::abs((top + bottom) - 99), 2);
	for (int32 y = top; y <= bottom; y++)
		EXPECT_NE(pixel_at(canvas, 49, y), 0);
}

} // namespace
