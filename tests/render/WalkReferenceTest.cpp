// The fillers and the shape's drawing against a slow reference kept here: a
// literal, step-by-step transcription of the edge walk, the transform, the
// sort and the shading, painted into a plain byte array. The fast code must
// produce the same canvas byte for byte, for the eyeball at many angles and
// positions and for random polygons in and around small canvases.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "EyeGeometry.h"
#include "Screen.h"
#include "shape.h"
#include "span_lanes.h"
#include "span_walk.h"
#include "t3d.h"

namespace {

// A canvas as plain bytes, one row after the other, with the row length of
// the canvas it is compared against.
struct ReferenceCanvas {
	int32 size_x;
	int32 size_y;
	int32 bytes_per_row;
	std::vector<uint8> bytes;

	ReferenceCanvas(int32 width, int32 height, int32 rowBytes)
		: size_x(width)
		, size_y(height)
		, bytes_per_row(rowBytes)
		, bytes((size_t)rowBytes * height, 0)
	{
	}
};

struct Point {
	int32 x;
	int32 y;
};

// One polygon filled the slow way: record every point of every edge in the
// span lists, then paint each row pixel by pixel.
void
reference_fill(ReferenceCanvas& canvas, const BPoint* corners, int32 count, uint32 color)
{
	const bool quad = count == 4;
	std::vector<Point> p;
	for (int32 i = 0; i < count; i++)
		p.push_back(Point{(int32)corners[i].x, (int32)corners[i].y});

	int32 minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
	for (const Point& c : p) {
		minX = std::min(minX, c.x);
		maxX = std::max(maxX, c.x);
		minY = std::min(minY, c.y);
		maxY = std::max(maxY, c.y);
	}
	if (!quad && (minY > canvas.size_y - 1 || maxY < 0 || maxX < 0 || minX > canvas.size_x - 1))
		return;
	if (quad && (minY > canvas.size_y || maxY < 0))
		return;
	int32 n = maxY - minY + 1;
	if (n > T3d::kMaxSpanRows)
		return;

	std::vector<int32> left(n, quad ? 640 : 128000);
	std::vector<int32> right(n, quad ? -1 : -128000);
	auto record = [&](int32 x, int32 y) {
		left[y - minY] = std::min(left[y - minY], x);
		right[y - minY] = std::max(right[y - minY], x);
	};

	for (int32 i = 0; i < count; i++) {
		Point s = p[i];
		Point e = p[(i + 1) % count];
		if (s.x > e.x)
			std::swap(s, e);
		if (quad)
			record(e.x, e.y);
		record(s.x, s.y);
		int32 dx = e.x - s.x;
		int32 dy = e.y - s.y;
		int32 step = dy >= 0 ? 1 : -1;
		int32 ady = dy >= 0 ? dy : -dy;
		if (ady == 0) {
			left[s.y - minY] = s.x;
			right[s.y - minY] = e.x;
		} else if (dx >= ady) {
			int32 err = dx / 2;
			int32 y = s.y;
			for (int32 x = s.x; x <= e.x; x++) {
				if (err >= dx) {
					err -= dx;
					y += step;
				}
				record(x, y);
				err += ady;
			}
		} else {
			int32 err = ady / 2;
			int32 x = s.x;
			int32 y = s.y;
			do {
				if (err >= ady) {
					err -= ady;
					x++;
				}
				record(x, y);
				err += dx;
				y += step;
			} while (y != e.y);
		}
	}

	for (int32 y = minY; y <= maxY; y++) {
		int32 k = y - minY;
		if (left[k] < 0)
			left[k] = 0;
		if (right[k] > canvas.size_x - 1)
			right[k] = canvas.size_x - 1;
		if (y < 0 || y > canvas.size_y - 1 || right[k] < left[k])
			continue;
		for (int32 x = left[k]; x <= right[k]; x++)
			canvas.bytes[(size_t)y * canvas.bytes_per_row + x] = (uint8)color;
	}
}

// The fillers under test: the canvas's own, which takes the lane filler
// for the polygons it serves on this processor and the span-list walk for
// the others, and the span-list walk alone for every polygon.
enum class Filler { kCanvas, kSpanWalk };

std::string
filler_name(const testing::TestParamInfo<Filler>& info)
{
	return info.param == Filler::kCanvas ? "Canvas" : "SpanWalk";
}

void
fill_by_walk(T3d& canvas, const std::vector<BPoint>& points, uint32 color)
{
	CanvasPoint corners[4];
	for (size_t i = 0; i < points.size(); i++)
		if (!T3d::canvas_point(points[i], &corners[i]))
			return;
	static int32 spans[T3d::kSpanEntries];
	BBitmap* bitmap = canvas.Bitmap();
	const SpanCanvas target{(char*)bitmap->Bits(), bitmap->BytesPerRow(),
		(int32)bitmap->BitsLength(), canvas.SizeX(), canvas.SizeY(), spans, T3d::kSpanEntries,
		false};
	PolygonSetup polygon;
	bool drawn = points.size() == 3 ? set_up_polygon<3>(corners, color, target, &polygon)
									: set_up_polygon<4>(corners, color, target, &polygon);
	if (drawn)
		walk_polygon(polygon, target);
}

void
fill_both(Filler filler, T3d& fast, ReferenceCanvas& slow, const std::vector<BPoint>& corners,
	uint32 color)
{
	if (filler == Filler::kSpanWalk)
		fill_by_walk(fast, corners, color);
	else if (corners.size() == 3)
		fast.fill_triangle(corners[0], corners[1], corners[2], color);
	else
		fast.fill_4(corners[0], corners[1], corners[2], corners[3], color);
	reference_fill(slow, corners.data(), (int32)corners.size(), color);
}

class WalkReferenceFillers : public testing::TestWithParam<Filler> {};

// The first row where the two canvases differ, or -1.
int32
first_differing_row(const T3d& fast, const ReferenceCanvas& slow)
{
	const uint8* bits = (const uint8*)fast.Bitmap()->Bits();
	for (int32 y = 0; y < slow.size_y; y++)
		if (memcmp(bits + (size_t)y * slow.bytes_per_row,
				slow.bytes.data() + (size_t)y * slow.bytes_per_row, slow.bytes_per_row)
			!= 0)
			return y;
	return -1;
}

std::string
describe(const std::vector<BPoint>& corners)
{
	std::string text;
	for (const BPoint& c : corners)
		text += "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ") ";
	return text;
}

// The eyeball the slow way: its own copy of the model, transformed, sorted
// and shaded with the formulas written out, each polygon filled by
// reference_fill.
class ReferenceEye {
public:
	explicit ReferenceEye(const TShape& model)
	{
		for (int32 i = 0; i < model.num_points; i++)
			points.push_back(Model{model.x[i], model.y[i], model.z[i]});
		for (int32 i = 0; i < model.num_polys; i++)
			polys.push_back(Poly{{model.vert1[i], model.vert2[i], model.vert3[i], model.vert4[i]},
				model.color[i], 0});
	}

	void draw(ReferenceCanvas& canvas, float roll, float pitch, float yaw, float cx, float cy)
	{
		project(roll, pitch, yaw);
		sort();
		BScreen screen;
		for (const Poly& poly : polys) {
			std::vector<BPoint> corners;
			for (int32 k = 0; k < 4; k++)
				corners.push_back(BPoint(cx + proj_x[poly.v[k]], cy + proj_y[poly.v[k]]));
			int32 d = proj_x[poly.v[0]] - proj_x[poly.v[2]];
			int32 b = d * d / 20 + 10;
			if (b > 32)
				b = 32;
			uint8 index = screen.IndexForColor((uint8)(b * poly.color.red / 32),
				(uint8)(b * poly.color.green / 32), (uint8)(b * poly.color.blue / 32),
				poly.color.alpha);
			uint32 word = index * 0x01010101u;
			if (poly.v[2] == poly.v[3])
				corners.pop_back();
			reference_fill(canvas, corners.data(), (int32)corners.size(), word);
		}
	}

private:
	struct Model {
		int32 x, y, z;
	};
	struct Poly {
		int32 v[4];
		rgb_color color;
		int32 mid;
	};

	static int32 biased(int32 t) { return t >= 0 ? (t + 32760) >> 16 : (t - 32760) >> 16; }

	void project(float roll, float pitch, float yaw)
	{
		int32 cr = (int32)(65535.0 * cos((double)roll)), sr = (int32)(65535.0 * sin((double)roll));
		int32 cp = (int32)(65535.0 * cos((double)pitch)),
			  sp = (int32)(65535.0 * sin((double)pitch));
		int32 cy = (int32)(65535.0 * cos((double)yaw)), sy = (int32)(65535.0 * sin((double)yaw));
		proj_x.clear();
		proj_y.clear();
		depth.clear();
		for (const Model& m : points) {
			int32 x1 = (m.x * cr - m.y * sr) >> 16;
			int32 y1 = (m.x * sr + m.y * cr) >> 16;
			int32 x2 = biased(x1 * cy - m.z * sy);
			int32 z2 = (x1 * sy + m.z * cy) >> 16;
			int32 y3 = biased(y1 * cp - z2 * sp);
			int32 z3 = (y1 * sp + z2 * cp) >> 16;
			int32 d = (22000 - z3) / 155;
			proj_x.push_back(x2 / d);
			proj_y.push_back(y3 / d);
			depth.push_back(z3 / 64);
		}
	}

	void sort()
	{
		int32 n = (int32)polys.size();
		for (Poly& poly : polys)
			poly.mid = (depth[poly.v[0]] + depth[poly.v[1]] + depth[poly.v[2]] + depth[poly.v[3]])
				/ 4;
		for (int32 gap = n / 2; gap > 0; gap /= 2)
			for (int32 i = gap; i < n; i++)
				for (int32 j = i - gap; j >= 0 && polys[j].mid > polys[j + gap].mid; j -= gap)
					std::swap(polys[j], polys[j + gap]);
	}

	std::vector<Model> points;
	std::vector<Poly> polys;
	std::vector<int32> proj_x, proj_y, depth;
};

struct EyePlacement {
	float radius;
	float cx;
	float cy;
};

// A grid of 9 × 9 × 9 angle triples for each placement: centred, off every
// border, and larger than the canvas.
TEST(WalkReference, EyeFramesMatchTheReferenceAtEveryAngle)
{
	const EyePlacement placements[] = {
		{100, 49.5f, 49.5f},
		{100, 4.5f, 95.25f},
		{100, 98.0f, -10.75f},
		{60, -20.5f, 50.0f},
		{220, 49.5f, 49.5f},
	};
	const int32 kSteps = 9;
	for (const EyePlacement& place : placements) {
		T3d canvas(BRect(0, 0, 99, 99), B_FOLLOW_NONE, 100, 100);
		auto shape = std::make_unique<TShape>(&canvas);
		add_eye(shape.get(), 0, 0, 0, place.radius);
		ReferenceEye reference(*shape);
		ReferenceCanvas slow(100, 100, canvas.Bitmap()->BytesPerRow());
		int32 frames = 0;
		for (int32 r = 0; r < kSteps; r++)
			for (int32 p = 0; p < kSteps; p++)
				for (int32 y = 0; y < kSteps; y++) {
					float roll = -3.1f + 6.2f * r / (kSteps - 1);
					float pitch = -1.3f + 2.6f * p / (kSteps - 1);
					float yaw = -1.3f + 2.6f * y / (kSteps - 1);
					canvas.clear();
					std::fill(slow.bytes.begin(), slow.bytes.end(), 0);
					shape->draw(roll, pitch, yaw, place.cx, place.cy);
					reference.draw(slow, roll, pitch, yaw, place.cx, place.cy);
					int32 row = first_differing_row(canvas, slow);
					ASSERT_EQ(row, -1)
						<< "radius " << place.radius << " at (" << place.cx << ", " << place.cy
						<< "), angles " << roll << ", " << pitch << ", " << yaw;
					frames++;
				}
		EXPECT_EQ(frames, kSteps * kSteps * kSteps);
	}
}

// Frames as an eye view makes them, one after the other, so that the sort
// starts from the order the last frame left, as it does on the screen.
TEST(WalkReference, SuccessiveGazeFramesMatchTheReference)
{
	T3d canvas(BRect(0, 0, 99, 99), B_FOLLOW_NONE, 100, 100);
	auto shape = std::make_unique<TShape>(&canvas);
	add_eye(shape.get(), 0, 0, 0, 100);
	ReferenceEye reference(*shape);
	ReferenceCanvas slow(100, 100, canvas.Bitmap()->BytesPerRow());
	for (int32 i = 0; i < 400; i++) {
		double t = i * 2 * M_PI / 97;
		float roll = (float)(0.05 * i), pitch = (float)(1.1 * sin(t)),
			  yaw = (float)(1.1 * cos(3 * t));
		canvas.clear();
		std::fill(slow.bytes.begin(), slow.bytes.end(), 0);
		shape->draw(roll, pitch, yaw, 49.5f, 49.5f);
		reference.draw(slow, roll, pitch, yaw, 49.5f, 49.5f);
		ASSERT_EQ(first_differing_row(canvas, slow), -1) << "frame " << i;
	}
}

struct RandomCase {
	int32 size_x;
	int32 size_y;
	float reach; // corners lie up to this far outside the canvas
	int32 polygons;
};

// Corners of one random polygon: mostly anywhere in and around the canvas,
// some with repeated corners, shared rows or columns, or very steep or
// very shallow edges.
std::vector<BPoint>
random_polygon(std::mt19937& random, const RandomCase& c, int32 count)
{
	std::uniform_real_distribution<float> across(-c.reach, c.size_x + c.reach);
	std::uniform_real_distribution<float> down(-c.reach, c.size_y + c.reach);
	std::uniform_int_distribution<int32> kind(0, 9);
	std::vector<BPoint> corners;
	for (int32 i = 0; i < count; i++)
		corners.push_back(BPoint(across(random), down(random)));
	switch (kind(random)) {
		case 0:
			// A corner repeated.
			corners[1] = corners[0];
			break;
		case 1:
			// Two corners in one row.
			corners[2].y = corners[0].y;
			break;
		case 2:
			// Two corners in one column.
			corners[1].x = corners[2].x;
			break;
		case 3:
			// Everything in one row: every edge horizontal.
			for (BPoint& p : corners)
				p.y = corners[0].y;
			break;
		case 4: {
			// A sliver: shallow edges a few rows high.
			std::uniform_real_distribution<float> offset(-3, 3);
			for (BPoint& p : corners)
				p.y = corners[0].y + offset(random);
			break;
		}
		case 5: {
			// A needle: steep edges a few columns wide.
			std::uniform_real_distribution<float> offset(-3, 3);
			for (BPoint& p : corners)
				p.x = corners[0].x + offset(random);
			break;
		}
		case 6: {
			// Whole-pixel corners, as the shape model gives them.
			for (BPoint& p : corners)
				p = BPoint(floorf(p.x) + 0.5f, floorf(p.y));
			break;
		}
		default:
			break;
	}
	return corners;
}

// Many polygons into one canvas, compared after every fill.
TEST_P(WalkReferenceFillers, RandomPolygonsMatchTheReference)
{
	const RandomCase cases[] = {
		{100, 100, 40, 6000},
		{100, 100, 400, 1500},
		{7, 5, 6, 4000},
		{13, 9, 20, 4000},
		{33, 17, 10, 4000},
		{64, 300, 200, 1500},
	};
	std::mt19937 random(20240611);
	for (const RandomCase& c : cases) {
		T3d canvas(BRect(0, 0, c.size_x - 1, c.size_y - 1), B_FOLLOW_NONE, c.size_x, c.size_y);
		ReferenceCanvas slow(c.size_x, c.size_y, canvas.Bitmap()->BytesPerRow());
		for (int32 i = 0; i < c.polygons; i++) {
			std::vector<BPoint> corners = random_polygon(random, c, 3 + (int32)(random() & 1));
			uint32 color = (uint32)(1 + i % 255) * 0x01010101u;
			fill_both(GetParam(), canvas, slow, corners, color);
			ASSERT_EQ(first_differing_row(canvas, slow), -1)
				<< c.size_x << " x " << c.size_y << ", polygon " << i << ": " << describe(corners);
		}
	}
}

// Edges from one corner to every point of a neighbourhood: every slope,
// both directions, both fillers.
TEST_P(WalkReferenceFillers, FansOfEveryDirectionMatchTheReference)
{
	T3d canvas(BRect(0, 0, 39, 39), B_FOLLOW_NONE, 40, 40);
	ReferenceCanvas slow(40, 40, canvas.Bitmap()->BytesPerRow());
	uint32 color = 0x01010101u;
	for (int32 ex = -30; ex <= 70; ex++)
		for (int32 ey = -30; ey <= 70; ey += 3) {
			color = color == 0xfefefefeu ? 0x01010101u : color + 0x01010101u;
			const std::vector<BPoint> polygons[] = {
				{BPoint(20, 20), BPoint(ex, ey), BPoint(20, ey)},
				{BPoint(ex, ey), BPoint(20, 20), BPoint(ex, 20)},
				{BPoint(20, 20), BPoint(ex, ey), BPoint(ex + 1, ey + 5), BPoint(21, 21)},
				{BPoint(ex, ey), BPoint(20, 20), BPoint(25, 18), BPoint(ex + 4, ey - 2)},
			};
			for (const std::vector<BPoint>& corners : polygons) {
				fill_both(GetParam(), canvas, slow, corners, color);
				ASSERT_EQ(first_differing_row(canvas, slow), -1) << describe(corners);
			}
		}
}

// Polygons up to the 512-row limit and just past it, far wider than the
// canvas, so that long edges are walked both ways.
TEST_P(WalkReferenceFillers, TallAndWidePolygonsMatchTheReference)
{
	T3d canvas(BRect(0, 0, 47, 599), B_FOLLOW_NONE, 48, 600);
	ReferenceCanvas slow(48, 600, canvas.Bitmap()->BytesPerRow());
	std::mt19937 random(7);
	std::uniform_real_distribution<float> wide(-5000, 5000);
	std::uniform_real_distribution<float> top(-100, 300);
	std::uniform_int_distribution<int32> height(400, 515);
	for (int32 i = 0; i < 300; i++) {
		float y0 = top(random);
		float y1 = y0 + (float)height(random) - 1;
		std::vector<BPoint> corners = {BPoint(wide(random), y0), BPoint(wide(random), y1),
			BPoint(wide(random), (y0 + y1) / 2)};
		if (i % 2 == 1)
			corners.push_back(BPoint(wide(random), y0 + 3));
		fill_both(GetParam(), canvas, slow, corners, (uint32)(1 + i % 200) * 0x01010101u);
		ASSERT_EQ(first_differing_row(canvas, slow), -1) << describe(corners);
	}
}

// Edges as long as the fillers take, across the canvas and hundreds of rows
// high: the row-by-row walk must keep to the column-by-column one over the
// whole length.
TEST_P(WalkReferenceFillers, EdgesAsLongAsTheFillersTakeMatchTheReference)
{
	T3d canvas(BRect(0, 0, 63, 599), B_FOLLOW_NONE, 64, 600);
	ReferenceCanvas slow(64, 600, canvas.Bitmap()->BytesPerRow());
	std::mt19937 random(11);
	std::uniform_real_distribution<float> far(-T3d::kMaxCoordinate, T3d::kMaxCoordinate);
	std::uniform_real_distribution<float> near(-40, 100);
	std::uniform_real_distribution<float> top(-50, 100);
	std::uniform_int_distribution<int32> height(1, 511);
	for (int32 i = 0; i < 10; i++) {
		float y0 = top(random);
		float y1 = y0 + (float)height(random);
		std::vector<BPoint> corners = {BPoint(far(random), y0), BPoint(near(random), y1),
			BPoint(far(random), y0 + (float)height(random) / 2)};
		if (i % 2 == 1)
			corners.push_back(BPoint(near(random), y0 + 1));
		fill_both(GetParam(), canvas, slow, corners, (uint32)(1 + i) * 0x01010101u);
		ASSERT_EQ(first_differing_row(canvas, slow), -1) << describe(corners);
	}
}

// Polygons at the lane filler's limits and just past them: corners at the
// farthest columns it takes, polygons as tall as it takes and a row taller,
// and runs that start near the bitmap's last bytes.
TEST_P(WalkReferenceFillers, PolygonsAtTheLanesLimitsMatchTheReference)
{
	const float far = (float)kLaneMaxColumn;
	const float rows = (float)kLaneMaxRows;
	const std::vector<BPoint> cases[] = {
		{BPoint(-far, 10), BPoint(60, 20), BPoint(30, 90)},
		{BPoint(-far - 1, 10), BPoint(60, 20), BPoint(30, 90)},
		{BPoint(20, 5), BPoint(far, 50), BPoint(80, 95), BPoint(10, 60)},
		{BPoint(20, 5), BPoint(far + 1, 50), BPoint(80, 95), BPoint(10, 60)},
		{BPoint(20, -20), BPoint(70, -20 + rows - 1), BPoint(30, 40)},
		{BPoint(20, -20), BPoint(70, -20 + rows), BPoint(30, 40)},
		{BPoint(10, 0), BPoint(90, 0), BPoint(90, rows - 1), BPoint(10, rows - 1)},
		{BPoint(85, 97), BPoint(99, 99), BPoint(70, 99)},
		{BPoint(60, 98), BPoint(99, 98), BPoint(99, 99), BPoint(60, 99)},
		{BPoint(0, 99), BPoint(99, 99), BPoint(50, 99)},
		{BPoint(-far, -20), BPoint(far, -20), BPoint(far, 100), BPoint(-far, 100)},
	};
	T3d canvas(BRect(0, 0, 99, 99), B_FOLLOW_NONE, 100, 100);
	ReferenceCanvas slow(100, 100, canvas.Bitmap()->BytesPerRow());
	uint32 color = 0x11111111u;
	for (const std::vector<BPoint>& corners : cases) {
		fill_both(GetParam(), canvas, slow, corners, color);
		ASSERT_EQ(first_differing_row(canvas, slow), -1) << describe(corners);
		color += 0x11111111u;
	}
}

// On a canvas of a few bytes a row's empty run is written at the row's start:
// a quadrilateral wholly left of the canvas in its last rows must not take
// a block past the bitmap's end.
TEST_P(WalkReferenceFillers, QuadrilateralsBesideATinyCanvasStayInsideIt)
{
	T3d canvas(BRect(0, 0, 6, 4), B_FOLLOW_NONE, 7, 4);
	ReferenceCanvas slow(7, 4, canvas.Bitmap()->BytesPerRow());
	const std::vector<BPoint> cases[] = {
		{BPoint(-40, 3), BPoint(-2, 3), BPoint(-2, 3.5f), BPoint(-40, 3.9f)},
		{BPoint(-40, 2), BPoint(-20, 3), BPoint(-20, 3), BPoint(-40, 4)},
		{BPoint(-60, 2), BPoint(-30, 3), BPoint(-30, 3), BPoint(-60, 3)},
		{BPoint(-90, 0), BPoint(-50, 1), BPoint(-50, 3), BPoint(-90, 3)},
		{BPoint(20, 1), BPoint(40, 3), BPoint(40, 3), BPoint(20, 3)},
		{BPoint(-3, 0), BPoint(9, 3), BPoint(2, 3), BPoint(-3, 3)},
	};
	for (const std::vector<BPoint>& corners : cases) {
		fill_both(GetParam(), canvas, slow, corners, 0x2a2a2a2au);
		ASSERT_EQ(first_differing_row(canvas, slow), -1) << describe(corners);
	}
}

INSTANTIATE_TEST_SUITE_P(Both, WalkReferenceFillers,
	testing::Values(Filler::kCanvas, Filler::kSpanWalk), filler_name);

// Where the processor has the lanes, the canvas's own filler takes them for
// the eye's polygons, so that the cases above test them.
TEST(WalkReference, TheLanesServeSmallPolygonsWhereTheProcessorHasThem)
{
	if (!__builtin_cpu_supports("avx2"))
		GTEST_SKIP() << "no AVX2 here: the span-list walk serves every polygon";
	T3d canvas(BRect(0, 0, 99, 99), B_FOLLOW_NONE, 100, 100);
	static int32 spans[T3d::kSpanEntries];
	BBitmap* bitmap = canvas.Bitmap();
	const SpanCanvas target{(char*)bitmap->Bits(), bitmap->BytesPerRow(),
		(int32)bitmap->BitsLength(), 100, 100, spans, T3d::kSpanEntries, processor_has_lanes()};
	EXPECT_TRUE(target.lanes);
	const CanvasPoint corners[4] = {{40, 30}, {60, 33}, {57, 60}, {38, 55}};
	PolygonSetup polygon;
	ASSERT_TRUE(set_up_polygon<4>(corners, 0x05050505u, target, &polygon));
	EXPECT_TRUE(lanes_serve(polygon, target));
	const CanvasPoint tall[3] = {{10, -200}, {60, 33}, {57, 60}};
	ASSERT_TRUE(set_up_polygon<3>(tall, 0x05050505u, target, &polygon));
	EXPECT_FALSE(lanes_serve(polygon, target));
}

// Runs of every length up to 200 pixels at 16 alignments, against a byte
// loop; the guard bytes around them stay untouched.
TEST(WalkReference, RunWriterMatchesAByteLoop)
{
	for (int32 last = -3; last < 200; last++)
		for (int32 align = 0; align < 16; align++) {
			alignas(16) char fast[256];
			char slow[256];
			memset(fast, 0x55, sizeof(fast));
			memset(slow, 0x55, sizeof(slow));
			hline(fast + 20 + align, last, 0x3c3c3c3c);
			for (int32 i = 0; i <= last; i++)
				slow[20 + align + i] = 0x3c;
			ASSERT_EQ(memcmp(fast, slow, sizeof(fast)), 0)
				<< "last " << last << " align " << align;
		}
}

} // namespace
