// Bitmaps in memory: row lengths, sizes and refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "Bitmap.h"

namespace {

// Builds bitmaps from a rectangle and a colour space and checks what they report about themselves.
// A table gives the expected row length for each width, a second test reads a fresh buffer byte by
// byte, and a third passes bounds or spaces that must leave a negative status, a null buffer and
// zero lengths.
struct RowCase {
	color_space space;
	int32 width;
	int32 bytesPerRow;
};

const RowCase kRows[] = {
	{B_COLOR_8_BIT, 1, 4},
	{B_COLOR_8_BIT, 3, 4},
	{B_COLOR_8_BIT, 4, 4},
	{B_COLOR_8_BIT, 5, 8},
	{B_COLOR_8_BIT, 99, 100},
	{B_COLOR_8_BIT, 100, 100},
	{B_COLOR_8_BIT, 101, 104},
	{B_GRAY8, 6, 8},
	{B_RGB32, 1, 4},
	{B_RGB32, 7, 28},
	{B_RGBA32, 100, 400},
};

TEST(Bitmap, RowsAreTheWidthRoundedUpToWholeWords)
{
	for (const RowCase& c : kRows) {
		// Rectangle edges are inclusive, so width - 1 and 2 give width columns and 3 rows: 101
		// wide in B_COLOR_8_BIT is 104 bytes a row and 312 in all.
		BBitmap bitmap(BRect(0, 0, c.width - 1, 2), c.space);
		ASSERT_EQ(bitmap.InitCheck(), B_OK) << c.width;
		EXPECT_EQ(bitmap.BytesPerRow(), c.bytesPerRow) << c.width;
		EXPECT_EQ(bitmap.BitsLength(), 3 * c.bytesPerRow) << c.width;
		EXPECT_EQ(bitmap.ColorSpace(), c.space);
		EXPECT_EQ((uintptr_t)bitmap.Bits() % 4, 0u);
	}
}

TEST(Bitmap, StartsBlank)
{
	BBitmap bitmap(BRect(0, 0, 9, 9), B_COLOR_8_BIT);
	const uint8* bits = (const uint8*)bitmap.Bits();
	for (int32 i = 0; i < bitmap.BitsLength(); i++)
		ASSERT_EQ(bits[i], 0) << i;
	EXPECT_EQ(bitmap.Bounds(), BRect(0, 0, 9, 9));
}

TEST(Bitmap, RefusesBoundsAndSpacesItCannotHold)
{
	const std::pair<BRect, color_space> bad[] = {
		{BRect(0, 0, -1, -1), B_COLOR_8_BIT},
		{BRect(0, 0, 9, -1), B_COLOR_8_BIT},
		{BRect(0, 0, NAN, 9), B_COLOR_8_BIT},
		{BRect(0, 0, INFINITY, 9), B_RGB32},
		{BRect(0, 0, 9, 9), B_NO_COLOR_SPACE},
		{BRect(0, 0, 3e9f, 3e9f), B_COLOR_8_BIT},
	};
	for (const auto& [bounds, space] : bad) {
		BBitmap bitmap(bounds, space);
		EXPECT_LT(bitmap.InitCheck(), 0);
		EXPECT_EQ(bitmap.Bits(), nullptr);
		EXPECT_EQ(bitmap.BytesPerRow(), 0);
		EXPECT_EQ(bitmap.BitsLength(), 0);
	}
}

} // namespace
