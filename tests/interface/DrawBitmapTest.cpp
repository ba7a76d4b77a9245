// DrawBitmap on the headless display: every colour space a bitmap can have
// comes out in the window's exact colours, where the view may draw and
// nowhere else.
#include "Bitmap.h"
#include "CaseName.h"
#include "HeadlessAppTest.h"
#include "HeadlessDisplay.h"
#include "Screen.h"
#include "View.h"
#include "Window.h"

#include "Eventually.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr bigtime_t kBound = 5000000;
constexpr int32 kWidth = 5;
constexpr int32 kHeight = 3;
// The view's place in the window, the bitmap's in the view.
constexpr int32 kViewLeft = 10;
constexpr int32 kViewTop = 20;
constexpr int32 kBitmapLeft = 2;
constexpr int32 kBitmapTop = 1;
constexpr uint32 kViewColor = 0x102030;
constexpr uint32 kCoverColor = 0xf0e0d0;

struct SpaceCase {
	const char* name;
	color_space space;
	// Writes pixel (x, y) of the bitmap at its place in the row.
	std::function<void(uint8* row, int32 x, int32 y)> write;
	// The colour that pixel must show as, 0x00RRGGBB.
	std::function<uint32(int32 x, int32 y)> shows;
};

void
PrintTo(const SpaceCase& c, std::ostream* out)
{
	*out << c.name;
}

uint8
value(int32 x, int32 y)
{
	return (uint8)(17 * x + 61 * y + 5);
}

uint32
palette_colour(uint8 index)
{
	BScreen screen;
	rgb_color c = screen.ColorForIndex(index);
	return (uint32)c.red << 16 | (uint32)c.green << 8 | c.blue;
}

const SpaceCase kSpaces[] = {
	{"Cmap8", B_CMAP8, [](uint8* row, int32 x, int32 y) { row[x] = value(x, y); },
		[](int32 x, int32 y) { return palette_colour(value(x, y)); }},
	{"Gray8", B_GRAY8, [](uint8* row, int32 x, int32 y) { row[x] = value(x, y); },
		[](int32 x, int32 y) { return (uint32)value(x, y) * 0x010101u; }},
	{"Rgb32", B_RGB32,
		[](uint8* row, int32 x, int32 y) {
			// Blue, green, red, and a fourth byte that is not shown.
			row[4 * x] = value(x, y);
			row[4 * x + 1] = value(x + 7, y);
			row[4 * x + 2] = value(x, y + 3);
			row[4 * x + 3] = 0x99;
		},
		[](int32 x, int32 y) {
			return (uint32)value(x, y + 3) << 16 | (uint32)value(x + 7, y) << 8 | value(x, y);
		}},
	{"Rgba32", B_RGBA32,
		[](uint8* row, int32 x, int32 y) {
			row[4 * x] = value(x, y);
			row[4 * x + 1] = value(x + 7, y);
			row[4 * x + 2] = value(x, y + 3);
			row[4 * x + 3] = 0x10;
		},
		[](int32 x, int32 y) {
			return (uint32)value(x, y + 3) << 16 | (uint32)value(x + 7, y) << 8 | value(x, y);
		}},
};

class DrawBitmapTest : public HeadlessAppTest, public testing::WithParamInterface<SpaceCase> {};

TEST_P(DrawBitmapTest, EachPixelShowsItsColourWhereTheViewIsVisible)
{
	const SpaceCase& c = GetParam();
	BBitmap bitmap(BRect(0, 0, kWidth - 1, kHeight - 1), c.space);
	ASSERT_EQ(bitmap.InitCheck(), B_OK);
	uint8* bits = static_cast<uint8*>(bitmap.Bits());
	for (int32 y = 0; y < kHeight; y++)
		for (int32 x = 0; x < kWidth; x++)
			c.write(bits + y * bitmap.BytesPerRow(), x, y);

	BWindow* window = new BWindow(BRect(100, 100, 199, 179), "Bitmaps", B_TITLED_WINDOW,
		B_NOT_RESIZABLE);
	BView* view = new BView(BRect(kViewLeft, kViewTop, kViewLeft + 19, kViewTop + 19), "view",
		B_FOLLOW_NONE, 0);
	view->SetViewColor(0x10, 0x20, 0x30);
	window->AddChild(view);
	// A sibling above the view hides the bitmap's last two columns of its
	// middle row and below.
	int32 coverLeft = kViewLeft + kBitmapLeft + 3;
	int32 coverTop = kViewTop + kBitmapTop + 1;
	BView* cover = new BView(BRect(coverLeft, coverTop, coverLeft + 9, coverTop + 9), "cover",
		B_FOLLOW_NONE, 0);
	cover->SetViewColor(0xf0, 0xe0, 0xd0);
	window->AddChild(cover);
	window->Show();
	ASSERT_TRUE(eventually(
		[&] {
			return HeadlessDisplay::WindowPixel(window, coverLeft, coverTop) == kCoverColor
				&& HeadlessDisplay::WindowPixel(window, kViewLeft, kViewTop) == kViewColor;
		},
		kBound));

	ASSERT_TRUE(window->Lock());
	view->DrawBitmap(&bitmap, BPoint(kBitmapLeft, kBitmapTop));
	window->Unlock();

	for (int32 y = -1; y <= kHeight; y++) {
		for (int32 x = -1; x <= kWidth; x++) {
			int32 wx = kViewLeft + kBitmapLeft + x, wy = kViewTop + kBitmapTop + y;
			uint32 expected = kViewColor;
			if (wx >= coverLeft && wy >= coverTop)
				expected = kCoverColor;
			else if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
				expected = c.shows(x, y);
			EXPECT_EQ(HeadlessDisplay::WindowPixel(window, wx, wy), expected)
				<< "bitmap pixel " << x << ", " << y;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Spaces, DrawBitmapTest, testing::ValuesIn(kSpaces), case_name<SpaceCase>);

} // namespace
