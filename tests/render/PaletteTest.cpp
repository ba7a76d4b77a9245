// The screen palette and its nearest-colour table.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>

#include "EyeShades.h"
#include "Screen.h"

namespace {

int32
distance2(const rgb_color& c, uint8 r, uint8 g, uint8 b)
{
	// The centre of the colour's 4 × 4 × 4 cell, in doubled coordinates.
	int32 dr = 8 * (r >> 2) + 3 - 2 * c.red;
	int32 dg = 8 * (g >> 2) + 3 - 2 * c.green;
	int32 db = 8 * (b >> 2) + 3 - 2 * c.blue;
	return dr * dr + dg * dg + db * db;
}

uint8
brute_force_nearest(const BScreen& screen, uint8 r, uint8 g, uint8 b)
{
	int32 best = INT32_MAX;
	uint8 bestIndex = 0;
	for (int32 i = 0; i < 256; i++) {
		int32 d = distance2(screen.ColorForIndex((uint8)i), r, g, b);
		if (d < best) {
			best = d;
			bestIndex = (uint8)i;
		}
	}
	return bestIndex;
}

TEST(Palette, IndexZeroIsBlack)
{
	BScreen screen;
	EXPECT_EQ(screen.ColorForIndex(0), (rgb_color{0, 0, 0, 255}));
	EXPECT_EQ(screen.IndexForColor(0, 0, 0), 0);
	EXPECT_EQ(screen.IndexForColor(0, 0, 0, 0), 0);
}

TEST(Palette, EveryEntryIsOpaqueDistinctAndMatchesItself)
{
	BScreen screen;
	std::set<uint32> seen;
	for (int32 i = 0; i < 256; i++) {
		rgb_color c = screen.ColorForIndex((uint8)i);
		EXPECT_EQ(c.alpha, 255) << i;
		EXPECT_TRUE(seen.insert(c.red | c.green << 8 | c.blue << 16).second) << "entry " << i;
		EXPECT_EQ(screen.IndexForColor(c), i) << "entry " << i;
	}
}

TEST(Palette, IndexForColorIsTheNearestEntry)
{
	BScreen screen;
	// A lattice of 23 levels per component, and the colours just beside the
	// entries, where a neighbour would most easily win.
	for (int32 r = 0; r < 256; r += 11)
		for (int32 g = 0; g < 256; g += 11)
			for (int32 b = 0; b < 256; b += 11)
				ASSERT_EQ(screen.IndexForColor(r, g, b), brute_force_nearest(screen, r, g, b))
					<< r << ", " << g << ", " << b;
	for (int32 i = 0; i < 256; i++) {
		rgb_color c = screen.ColorForIndex((uint8)i);
		for (int32 delta : {-3, -2, 2, 3}) {
			uint8 r = (uint8)std::clamp(c.red + delta, 0, 255);
			uint8 g = (uint8)std::clamp(c.green - delta, 0, 255);
			uint8 b = (uint8)std::clamp(c.blue + delta, 0, 255);
			ASSERT_EQ(screen.IndexForColor(r, g, b), brute_force_nearest(screen, r, g, b))
				<< (int)r << ", " << (int)g << ", " << (int)b;
		}
	}
}

// Every cell of the table against a search of the whole palette, through the
// table itself and through IndexForColor() at both corners of the cell.
TEST(Palette, EveryCellHoldsTheEntryNearestItsCentre)
{
	BScreen screen;
	const color_map* map = screen.ColorMap();
	for (int32 cell = 0; cell < (1 << 18); cell++) {
		uint8 r = (uint8)((cell >> 12) << 2), g = (uint8)(((cell >> 6) & 63) << 2),
			  b = (uint8)((cell & 63) << 2);
		uint8 want = brute_force_nearest(screen, r, g, b);
		ASSERT_EQ(map->index_map[cell], want)
			<< "cell of " << (int)r << ", " << (int)g << ", " << (int)b;
		ASSERT_EQ(screen.IndexForColor(r, g, b), want);
		ASSERT_EQ(screen.IndexForColor(r + 3, g + 3, b + 3, 0), want);
	}
}

// The palette is constant data in the library, not something a program
// builds when it starts: it lies in a mapping that nobody may write.
TEST(Palette, IsReadOnlyDataOfTheLibrary)
{
	BScreen screen;
	uintptr_t address = (uintptr_t)screen.ColorMap();
	FILE* maps = fopen("/proc/self/maps", "r");
	ASSERT_NE(maps, nullptr);
	char line[512];
	bool found = false;
	while (!found && fgets(line, sizeof(line), maps) != nullptr) {
		unsigned long from = 0, to = 0;
		char permissions[5] = {};
		if (sscanf(line, "%lx-%lx %4s", &from, &to, permissions) != 3)
			continue;
		if (address >= from && address + sizeof(color_map) <= to) {
			found = true;
			EXPECT_EQ(permissions[1], '-') << line;
			EXPECT_NE(strstr(line, "libvistrel-platform"), nullptr) << line;
		}
	}
	fclose(maps);
	EXPECT_TRUE(found);
}

TEST(Palette, OrdinaryColoursHaveANearMatch)
{
	BScreen screen;
	int32 worst = 0;
	for (int32 r = 0; r < 256; r += 5)
		for (int32 g = 0; g < 256; g += 5)
			for (int32 b = 0; b < 256; b += 5) {
				rgb_color c = screen.ColorForIndex(screen.IndexForColor(r, g, b));
				int32 d = (c.red - r) * (c.red - r) + (c.green - g) * (c.green - g)
					+ (c.blue - b) * (c.blue - b);
				worst = std::max(worst, d);
			}
	// No colour is more than 40 away (in RGB units) from its match.
	EXPECT_LE(worst, 40 * 40);
}

TEST(Palette, EyeShadesAreDistinctSteps)
{
	BScreen screen;
	std::set<uint8> all;
	for (const EyeColor& color : kEyeColors) {
		std::set<uint8> steps;
		for (int32 b = kDarkestShade; b <= kFullShade; b++) {
			rgb_color shaded{(uint8)(b * color.red / 32), (uint8)(b * color.green / 32),
				(uint8)(b * color.blue / 32), 255};
			EXPECT_EQ(shade_of(color, b), shaded);
			uint8 index = screen.IndexForColor(shaded);
			// Each step is an entry of its own, in its exact colour.
			EXPECT_EQ(screen.ColorForIndex(index), shaded) << "step " << b;
			steps.insert(index);
			all.insert(index);
		}
		EXPECT_EQ(steps.size(), (size_t)kShadeCount);
	}
	EXPECT_EQ(all.size(), (size_t)(kEyeColorCount * kShadeCount));
}

TEST(Palette, AnyWindowGivesTheSamePalette)
{
	BScreen none(nullptr);
	BScreen some((BWindow*)0x1000);
	EXPECT_EQ(none.ColorMap(), some.ColorMap());
	EXPECT_EQ(some.IndexForColor(220, 220, 220), none.IndexForColor(220, 220, 220));
}

TEST(Palette, WorksWithoutADisplay)
{
	// No display is open in this test: the screen has no frame, but its
	// palette matches colours all the same.
	BScreen screen;
	EXPECT_FALSE(screen.IsValid());
	EXPECT_FALSE(screen.Frame().IsValid());
	EXPECT_EQ(screen.ColorForIndex(screen.IndexForColor(65, 40, 255)),
		(rgb_color{65, 40, 255, 255}));
}

TEST(Palette, ColorMapHoldsTheListAndTheInversions)
{
	BScreen screen;
	const color_map* map = screen.ColorMap();
	for (int32 i = 0; i < 256; i++) {
		EXPECT_EQ(map->color_list[i], screen.ColorForIndex((uint8)i));
		rgb_color c = map->color_list[i];
		EXPECT_EQ(map->inversion_map[i],
			screen.IndexForColor(255 - c.red, 255 - c.green, 255 - c.blue));
	}
	EXPECT_EQ(map->inversion_map[0], screen.IndexForColor(255, 255, 255));
}

} // namespace
