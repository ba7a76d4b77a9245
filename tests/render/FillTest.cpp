// The span fillers, pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "CanvasPixels.h"
#include "CaseName.h"

namespace {

constexpr uint32 kColor = 0x07070707;

struct Polygon {
	std::vector<BPoint> corners;

	void fill_into(T3d& canvas, uint32 color = kColor) const
	{
		if (corners.size() == 3)
			canvas.fill_triangle(corners[0], corners[1], corners[2], color);
		else
			canvas.fill_4(corners[0], corners[1], corners[2], corners[3], color);
	}

	Polygon moved(float dx, float dy) const
	{
		Polygon p = *this;
		for (BPoint& c : p.corners)
			c = BPoint(c.x + dx, c.y + dy);
		return p;
	}
};

Polygon
triangle(BPoint a, BPoint b, BPoint c)
{
	return Polygon{{a, b, c}};
}

Polygon
quad(BPoint a, BPoint b, BPoint c, BPoint d)
{
	return Polygon{{a, b, c, d}};
}

// The expected runs, as row → (first, last); every other row is empty.
using Runs = std::map<int32, std::pair<int32, int32>>;

void
expect_runs(const T3d& canvas, const Runs& expected)
{
	std::vector<RowRun> runs = row_runs(canvas);
	for (int32 y = 0; y < canvas.SizeY(); y++) {
		auto it = expected.find(y);
		RowRun want = it == expected.end() ? RowRun{}
										   : RowRun{it->second.first, it->second.second};
		EXPECT_EQ(runs[y].first, want.first) << "row " << y;
		EXPECT_EQ(runs[y].last, want.last) << "row " << y;
	}
}

Runs
rows(int32 from, int32 to, int32 first, int32 last, Runs runs = {})
{
	for (int32 y = from; y <= to; y++)
		runs[y] = {first, last};
	return runs;
}

struct PatternCase {
	const char* name;
	Polygon polygon;
	Runs expected;
};

void
PrintTo(const PatternCase& c, std::ostream* os)
{
	*os << c.name;
}

// The triangle (5, 0), (7, 10), (5, 20): row 10 runs through the corner that
// is the larger-x end of both its steep edges, so it holds only column 5.
Runs kThinTriangle = rows(0, 2, 5, 5,
	rows(3, 7, 5, 6,
		rows(8, 9, 5, 7,
			rows(10, 10, 5, 5, rows(11, 12, 5, 7, rows(13, 17, 5, 6, rows(18, 20, 5, 5)))))));
Runs kThinQuad = rows(10, 10, 5, 7, kThinTriangle);

const PatternCase kPatterns[] = {
	{"square 11 by 11", quad({10, 10}, {20, 10}, {20, 20}, {10, 20}), rows(10, 20, 10, 20)},
	{"thin triangle", triangle({5, 0}, {7, 10}, {5, 20}), kThinTriangle},
	{"thin quadrilateral", quad({5, 0}, {7, 10}, {5, 20}, {5, 20}), kThinQuad},
	// Every edge is horizontal and replaces the row; (3, 5) to (0, 5) wins.
	{"one-row triangle", triangle({0, 5}, {10, 5}, {3, 5}), rows(5, 5, 0, 3)},
	{"coinciding triangle corners", triangle({4, 4}, {4, 4}, {4, 4}), rows(4, 4, 4, 4)},
	{"coinciding quadrilateral corners", quad({4, 4}, {4, 4}, {4, 4}, {4, 4}), rows(4, 4, 4, 4)},
	{"one-column quadrilateral", quad({3, 2}, {3, 2}, {3, 9}, {3, 9}), rows(2, 9, 3, 3)},
};

class FillPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(FillPattern, PaintsExactlyTheExpectedRuns)
{
	T3d canvas(BRect(0, 0, 31, 31), B_FOLLOW_NONE, 32, 32);
	GetParam().polygon.fill_into(canvas);
	expect_runs(canvas, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Fillers, FillPattern, testing::ValuesIn(kPatterns),
	case_name<PatternCase>);

TEST(Fillers, WriteTheColourIndexIntoEveryPaintedPixel)
{
	T3d canvas(BRect(0, 0, 31, 31), B_FOLLOW_NONE, 32, 32);
	canvas.fill_4(BPoint(1, 1), BPoint(30, 1), BPoint(30, 3), BPoint(1, 3), 0xababababu);
	for (int32 x = 1; x <= 30; x++)
		EXPECT_EQ(pixel_at(canvas, x, 2), 0xab) << x;
}

TEST(Fillers, TruncateCornersTowardZero)
{
	T3d truncated(BRect(0, 0, 15, 15), B_FOLLOW_NONE, 16, 16);
	T3d whole(BRect(0, 0, 15, 15), B_FOLLOW_NONE, 16, 16);
	truncated.fill_triangle(BPoint(-0.5f, 2.9f), BPoint(10.9f, 2.9f), BPoint(3, 9.99f), kColor);
	whole.fill_triangle(BPoint(0, 2), BPoint(10, 2), BPoint(3, 9), kColor);
	EXPECT_TRUE(bitmap_bytes(truncated) == bitmap_bytes(whole));
	EXPECT_EQ(row_runs(whole)[2], (RowRun{0, 10}));

	// -1.2 truncates to -1 and -0.7 to 0, as the walks show: the steep
	// edge from the first corner starts in another column.
	auto steep = [](float x0) {
		auto canvas = std::make_unique<T3d>(BRect(0, 0, 15, 15), B_FOLLOW_NONE, 16, 16);
		canvas->fill_triangle(BPoint(x0, 0), BPoint(3, 10), BPoint(x0, 10), kColor);
		return bitmap_bytes(*canvas);
	};
	EXPECT_TRUE(steep(-1.2f) == steep(-1));
	EXPECT_TRUE(steep(-0.7f) == steep(0));
	EXPECT_FALSE(steep(-1) == steep(0));
}

// A polygon that reaches past the canvas is the part of the same polygon
// drawn whole in a larger canvas: clipping changes no pixel inside.
struct ClipCase {
	const char* name;
	Polygon polygon;
};

void
PrintTo(const ClipCase& c, std::ostream* os)
{
	*os << c.name;
}

const ClipCase kClipCases[] = {
	{"past the left", quad({-6, 3}, {5, 2}, {7, 12}, {-3, 13})},
	{"past the right", quad({10, 1}, {22, 4}, {20, 14}, {9, 11})},
	{"past the top", triangle({3, -9}, {13, 4}, {6, 8})},
	{"past the bottom", triangle({2, 9}, {14, 12}, {7, 25})},
	{"past every border", quad({-10, -10}, {30, -8}, {28, 30}, {-9, 27})},
	{"triangle past every border", triangle({-20, -3}, {40, 7}, {5, 40})},
	{"last row and column", quad({8, 8}, {15, 8}, {15, 15}, {8, 15})},
	{"quadrilateral far to the right", quad({3, 2}, {90, 5}, {80, 12}, {2, 9})},
	{"triangle far to the left", triangle({-90, 2}, {12, 6}, {-70, 14})},
};

class FillClip : public testing::TestWithParam<ClipCase> {};

TEST_P(FillClip, ClipsToTheCanvasWithoutChangingWhatIsInside)
{
	constexpr int32 kSmall = 16;
	constexpr int32 kOffset = 100;
	constexpr int32 kLarge = kSmall + 2 * kOffset;
	T3d small(BRect(0, 0, kSmall - 1, kSmall - 1), B_FOLLOW_NONE, kSmall, kSmall);
	T3d large(BRect(0, 0, kLarge - 1, kLarge - 1), B_FOLLOW_NONE, kLarge, kLarge);
	GetParam().polygon.fill_into(small);
	GetParam().polygon.moved(kOffset, kOffset).fill_into(large);

	int32 painted = 0;
	for (int32 y = 0; y < kSmall; y++)
		for (int32 x = 0; x < kSmall; x++) {
			ASSERT_EQ(pixel_at(small, x, y), pixel_at(large, x + kOffset, y + kOffset))
				<< "pixel " << x << ", " << y;
			painted += pixel_at(small, x, y) != 0;
		}
	EXPECT_GT(painted, 0);
}

INSTANTIATE_TEST_SUITE_P(Fillers, FillClip, testing::ValuesIn(kClipCases), case_name<ClipCase>);

TEST(Fillers, FillTheLastRowAndTheLastColumn)
{
	T3d canvas(BRect(0, 0, 9, 6), B_FOLLOW_NONE, 10, 7);
	canvas.fill_4(BPoint(-5, -5), BPoint(20, -5), BPoint(20, 20), BPoint(-5, 20), kColor);
	EXPECT_EQ(painted_count(canvas), 10 * 7);
	// Nothing past the row's width, in the row padding.
	const uint8* bits = (const uint8*)canvas.Bitmap()->Bits();
	for (int32 y = 0; y < 7; y++)
		for (int32 x = 10; x < canvas.Bitmap()->BytesPerRow(); x++)
			EXPECT_EQ(bits[y * canvas.Bitmap()->BytesPerRow() + x], 0) << x << ", " << y;
}

TEST(Fillers, PaintNothingForPolygonsWhollyOutside)
{
	const Polygon outside[] = {
		triangle({2, -9}, {9, -3}, {5, -1}),
		triangle({2, 16}, {9, 20}, {5, 30}),
		triangle({-9, 2}, {-1, 5}, {-5, 12}),
		triangle({16, 2}, {30, 5}, {20, 12}),
		quad({2, -9}, {9, -9}, {9, -1}, {2, -1}),
		quad({2, 16}, {9, 16}, {9, 30}, {2, 30}),
		// The quadrilateral filler walks these and clips them away.
		quad({-9, 2}, {-1, 2}, {-1, 9}, {-9, 9}),
		quad({16, 2}, {30, 2}, {30, 9}, {16, 9}),
	};
	for (const Polygon& polygon : outside) {
		T3d canvas(BRect(0, 0, 15, 15), B_FOLLOW_NONE, 16, 16);
		polygon.fill_into(canvas);
		EXPECT_EQ(painted_count(canvas), 0)
			<< polygon.corners[0].x << ", " << polygon.corners[0].y;
	}
}

TEST(Fillers, FillAPolygon512RowsTall)
{
	T3d canvas(BRect(0, 0, 7, 599), B_FOLLOW_NONE, 8, 600);
	canvas.fill_4(BPoint(1, 0), BPoint(4, 0), BPoint(4, 511), BPoint(1, 511), kColor);
	EXPECT_EQ(painted_count(canvas), 4 * 512);
	EXPECT_EQ(row_runs(canvas)[511], (RowRun{1, 4}));
}

// The span lists of a taller polygon would not fit into the buffer: such a
// polygon is not drawn at all, and under the address sanitizer any write
// past the buffer would stop the test.
TEST(Fillers, DrawNothingForAPolygonTallerThan512Rows)
{
	T3d canvas(BRect(0, 0, 7, 599), B_FOLLOW_NONE, 8, 600);
	canvas.fill_4(BPoint(1, 0), BPoint(4, 0), BPoint(4, 512), BPoint(1, 512), kColor);
	canvas.fill_triangle(BPoint(1, -300), BPoint(4, 250), BPoint(1, 250), kColor);
	canvas.fill_4(BPoint(1, 10), BPoint(4, 10), BPoint(4, 100000), BPoint(1, 100000), kColor);
	EXPECT_EQ(painted_count(canvas), 0);
}

TEST(Fillers, DrawNothingForCornersThatAreNotUsableNumbers)
{
	T3d canvas(BRect(0, 0, 15, 15), B_FOLLOW_NONE, 16, 16);
	const float unusable[] = {NAN, INFINITY, -INFINITY, 3e9f, -1e20f};
	for (float bad : unusable) {
		canvas.fill_triangle(BPoint(bad, 2), BPoint(10, 3), BPoint(4, 9), kColor);
		canvas.fill_4(BPoint(1, 1), BPoint(10, bad), BPoint(10, 9), BPoint(1, 9), kColor);
	}
	EXPECT_EQ(painted_count(canvas), 0);
}

// Runs of 0 to 20 pixels at every alignment of their first byte set exactly
// their pixels, and the guard bytes around them stay untouched.
TEST(Hline, WritesExactlyItsPixelsAtEveryLengthAndAlignment)
{
	for (int32 length = 0; length <= 20; length++)
		for (int32 align = 0; align < 4; align++) {
			alignas(4) char buffer[40];
			memset(buffer, 0x55, sizeof(buffer));
			char* start = buffer + 8 + align;
			hline(start, length - 1, 0x09090909);
			for (int32 i = 0; i < (int32)sizeof(buffer); i++) {
				bool inside = i >= 8 + align && i < 8 + align + length;
				EXPECT_EQ(buffer[i], inside ? 0x09 : 0x55)
					<< "length " << length << " align " << align << " byte " << i;
			}
		}
}

TEST(Hline, WritesNothingForANegativeLast)
{
	char buffer[8];
	memset(buffer, 0x55, sizeof(buffer));
	hline(buffer + 2, -1, 0x09090909);
	hline(buffer + 2, -100, 0x09090909);
	for (char c : buffer)
		EXPECT_EQ(c, 0x55);
}

} // namespace
