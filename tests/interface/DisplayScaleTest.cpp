// The display's scale: chosen from the desktop's dots per inch (Xft.dpi),
// GDK_SCALE and VISTREL_SCALE, in that order of weight; and rectangles of
// units in pixels and back.
#include "DisplayScale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row gives the three settings as text, null standing for one that is not set, and the scale
// they must lead to.
struct ScaleCase {
	const char* dpi;
	const char* gdk;
	const char* vistrel;
	int32 scale;
};

// Dots per inch count in multiples of 96, rounded: 143.9 / 96 is just under 1.5 and gives 1, while
// 144 gives 2. Results stay between 1 and kMost. An override that is not a plain positive whole
// number ("0", "2.5", "x", "-2", "02") is passed over for the next weaker setting.
const ScaleCase kScales[] = {
	{nullptr, nullptr, nullptr, 1},
	{"96", nullptr, nullptr, 1},
	{"120", nullptr, nullptr, 1},
	{"143.9", nullptr, nullptr, 1},
	{"144", nullptr, nullptr, 2},
	{"192", nullptr, nullptr, 2},
	{"288", nullptr, nullptr, 3},
	{"2000", nullptr, nullptr, DisplayScale::kMost},
	{"40", nullptr, nullptr, 1},
	{"not a number", nullptr, nullptr, 1},
	{"192", "1", nullptr, 1},
	{"96", "3", nullptr, 3},
	{"192", "3", "1", 1},
	{"96", nullptr, "2", 2},
	{"96", "0", nullptr, 1},
	{"192", "2.5", nullptr, 2},
	{"192", "x", "-2", 2},
	{"96", nullptr, "12", DisplayScale::kMost},
	{"96", nullptr, "02", 1},
};

TEST(DisplayScale, IsChosenFromTheDotsPerInchOverriddenByGdkScaleAndVistrelScale)
{
	for (const ScaleCase& c : kScales) {
		SCOPED_TRACE(std::string(c.dpi != nullptr ? c.dpi : "-") + " "
			+ (c.gdk != nullptr ? c.gdk : "-") + " " + (c.vistrel != nullptr ? c.vistrel : "-"));
		EXPECT_EQ(DisplayScale::Choose(c.dpi, c.gdk, c.vistrel), c.scale);
	}
}

TEST(DisplayScale, FindsXftDpiInAResourceDatabase)
{
	const struct {
		const char* resources;
		const char* value;
	} cases[] = {
		{"Xft.dpi:\t192\n", "192"},
		{"Xft.antialias:\t1\nXft.dpi: 144\nXft.hinting:\t1\n", "144"},
		{"  Xft.dpi  :  120", "120"},
		{"Xft.dpiX:\t192\n", nullptr},
		{"*dpi: 192\n", nullptr},
		{"", nullptr},
		{nullptr, nullptr},
	};
	for (const auto& c : cases) {
		size_t length = 0;
		// The key must match whole, so neither "Xft.dpiX" nor a wildcard entry counts; blanks
		// around key and value are skipped.
		const char* found = DisplayScale::FindDotsPerInch(c.resources, &length);
		if (c.value == nullptr) {
			EXPECT_EQ(found, nullptr) << c.resources;
			continue;
		}
		ASSERT_NE(found, nullptr) << c.resources;
		EXPECT_EQ(std::string(found, length), c.value);
	}
}

TEST(DisplayScale, UnitsArePixelSquaresAndScaleOneChangesNothing)
{
	// A rectangle's right and bottom edges are inclusive, so they scale as (305 + 1) * 2 - 1 = 611
	// and (206 + 1) * 2 - 1 = 413.
	EXPECT_EQ(DisplayScale::ToPixels(BRect(100, 100, 305, 206), 2), BRect(200, 200, 611, 413));
	EXPECT_EQ(DisplayScale::FromPixels(BRect(200, 200, 611, 413), 2), BRect(100, 100, 305, 206));
	EXPECT_EQ(DisplayScale::FromPixels(BPoint(301, 7), 2), BPoint(150.5f, 3.5f));
	EXPECT_EQ(DisplayScale::Pixel(150.5f, 2), 301);
	// The float nearest 200 / 3 lies slightly below it, so cutting off the exact product would
	// give 199.
	EXPECT_EQ(DisplayScale::Pixel(200.0f / 3, 3), 200);
	BRect odd(0.1f, 0.7f, 10.3f, 20.9f);
	EXPECT_EQ(DisplayScale::ToPixels(odd, 1), odd);
	EXPECT_EQ(DisplayScale::FromPixels(odd, 1), odd);
	EXPECT_EQ(DisplayScale::Pixel(10.7f, 1), 10);
}

} // namespace
