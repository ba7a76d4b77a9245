// Clip regions: what is left of a rectangle once holes are cut out and it is
// cut down to another one, pixel by pixel.
#include "CaseName.h"
#include "ClipRegion.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int32, int32>>;

// Both edges count: {3, 3, 6, 6} gives 16 pixels. An invalid rectangle such as {5, 5, 4, 4} gives
// none, because the loops never run.
Pixels
pixels_of(const IntRect& rect)
{
	Pixels pixels;
	for (int32 y = rect.top; y <= rect.bottom; y++)
		for (int32 x = rect.left; x <= rect.right; x++)
			pixels.insert({x, y});
	return pixels;
}

// The region's pixels; false when two of its rectangles overlap.
bool
region_pixels(const ClipRegion& region, Pixels* pixels)
{
	size_t count = 0;
	for (const IntRect& rect : region.Rects()) {
		Pixels more = pixels_of(rect);
		count += more.size();
		pixels->insert(more.begin(), more.end());
	}
	// A shared pixel is counted once for each rectangle but stored once in the set, so any overlap
	// makes the sum larger than the set.
	return count == pixels->size();
}

struct CutCase {
	const char* name;
	IntRect start;
	// Holes first, then the rectangle to keep to (none when invalid).
	std::vector<IntRect> holes;
	IntRect keep;
};

void
PrintTo(const CutCase& c, std::ostream* out)
{
	*out << c.name;
}

class ClipRegionCut : public testing::TestWithParam<CutCase> {};

// Applies the same steps to the region and to a plain set of pixels, then compares the two. The
// set is slow but simple enough to serve as the model.
TEST_P(ClipRegionCut, LeavesExactlyThePixelsOutsideTheHolesAndInsideTheKeep)
{
	const CutCase& c = GetParam();
	ClipRegion region(c.start);
	Pixels expected = pixels_of(c.start);
	for (const IntRect& hole : c.holes) {
		region.Exclude(hole);
		// Erasing a pixel that is not in the set does nothing, so holes may reach outside the
		// start or overlap each other.
		for (const auto& pixel : pixels_of(hole))
			expected.erase(pixel);
	}
	if (c.keep.IsValid()) {
		region.IntersectWith(c.keep);
		Pixels kept = pixels_of(c.keep);
		// erase returns the next iterator, which is why the loop header has no increment.
		for (auto it = expected.begin(); it != expected.end();)
			it = kept.count(*it) != 0 ? std::next(it) : expected.erase(it);
	}
	Pixels actual;
	EXPECT_TRUE(region_pixels(region, &actual)) << "rectangles overlap";
	EXPECT_EQ(actual, expected);
	EXPECT_EQ(region.IsEmpty(), expected.empty());
}

// Has to be invalid as default-constructed, since the test skips the keep step on that ground.
const IntRect kNone;

// In HoleOverAnEdge only columns 5 to 9 of rows 0 to 4 lie inside the start, so 25 of 100 pixels
// go. In OverlappingHoles the two 25-pixel holes share 9, so 41 go and 59 stay. In HoleThenKeep
// the keep leaves 50 pixels, 8 of them in the hole, so 42 stay.
INSTANTIATE_TEST_SUITE_P(ClipRegion, ClipRegionCut,
	testing::Values(CutCase{"HoleThatMisses", {0, 0, 9, 9}, {{20, 20, 29, 29}}, kNone},
		CutCase{"HoleThatTouchesNothingBesideTheEdge", {0, 0, 9, 9}, {{10, 0, 19, 9}}, kNone},
		CutCase{"HoleInTheMiddle", {0, 0, 9, 9}, {{3, 3, 6, 6}}, kNone},
		CutCase{"HoleOverAnEdge", {0, 0, 9, 9}, {{5, -5, 15, 4}}, kNone},
		CutCase{"HoleOverEverything", {0, 0, 9, 9}, {{-1, -1, 10, 10}}, kNone},
		CutCase{"InvalidHole", {0, 0, 9, 9}, {{5, 5, 4, 4}}, kNone},
		CutCase{"ManyHolesInARow", {0, 0, 29, 9},
			{{0, 0, 4, 9}, {10, 0, 14, 9}, {20, 0, 24, 9}, {40, 0, 49, 9}}, kNone},
		CutCase{"OverlappingHoles", {0, 0, 9, 9}, {{2, 2, 6, 6}, {4, 4, 8, 8}}, kNone},
		CutCase{"KeepThatHoldsTheWhole", {2, 2, 7, 7}, {}, {0, 0, 9, 9}},
		CutCase{"KeepThatCutsAPart", {0, 0, 9, 9}, {}, {5, 5, 14, 14}},
		CutCase{"KeepOutside", {0, 0, 9, 9}, {}, {20, 20, 29, 29}},
		CutCase{"HoleThenKeep", {0, 0, 9, 9}, {{3, 3, 6, 6}}, {0, 0, 4, 9}}),
	case_name<CutCase>);

} // namespace
