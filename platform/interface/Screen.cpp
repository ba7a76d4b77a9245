#include "Screen.h"

#include <algorithm>

#include "EyeShades.h"
#include "DisplayBackEnd.h"
#include "DisplayScale.h"

// The palette.
//
// The eyes are shaded in three colours at 23 brightness steps each (the
// colours and steps of EyeShades.h); every one of those 69 colours is an
// entry of its own, so that neighbouring steps never merge. The rest is for
// ordinary colours: a 5-level cube and a 4-level cube set between its levels
// (a body-centred lattice, so that no colour is far from an entry).
//
//   index      entries
//   0          black (0, 0, 0), the canvas background
//   1-124      cube of the levels 0, 64, 127, 191, 255, red slowest, black
//              skipped (it is entry 0)
//   125-147    the eye white (220, 220, 220) × b / 32, b = 10 to 32:
//              68, 75, 82, ... 213, 220
//   148-170    the eye iris (65, 40, 255) × b / 32, b = 10 to 32
//   171-193    the eye pupil (32, 248, 32) × b / 32, b = 10 to 32
//   194-255    cube of the levels 32, 96, 160, 224, red slowest, without
//              (96, 96, 96), which is a shade of the eye white already, and
//              (224, 224, 224), which the eye white 220 stands for
//
// The cube's middle level is 127 rather than 128: 128 would share its
// matching cell (below) with the eye white's shade 130 and lose it.
//
// Matching. IndexForColor() answers from a table of 2^18 cells, one per
// colour with the two low bits of each component dropped. A cell holds the
// entry nearest to the cell's centre (4q + 1.5 in each component, q the
// component >> 2) by plain squared distance in RGB, ties going to the lower
// index. Every entry lies in a cell of its own and is the nearest entry to
// that cell's centre, so each palette colour matches its own index.
//
// The compiler builds the table, so that no program pays for it when it
// starts. Searching all 256 entries for every cell would keep the compiler
// busy for minutes; the palette's shape makes it cheap instead. The nearest
// point of a cube of levels is the nearest level in each component, so the
// two cubes need a look-up per component and one comparison per cell. The
// eye shades lie close to three lines through black: only cells near enough
// to a line for one of its shades to beat the cubes look at shades, and then
// at the four around the cell's projection onto the line. The palette test
// compares every cell with a search of the whole palette.

namespace {

constexpr int32 kCellBits = 6;
constexpr int32 kCellsPerSide = 1 << kCellBits;
constexpr int32 kCellsPerPlane = kCellsPerSide * kCellsPerSide;
static_assert(sizeof(color_map::index_map) == kCellsPerSide * kCellsPerPlane,
	"one byte per matching cell");

constexpr uint8 kCubeLevels[] = {0, 64, 127, 191, 255};
constexpr uint8 kOffsetLevels[] = {32, 96, 160, 224};
constexpr int32 kCubeSide = sizeof(kCubeLevels);
constexpr int32 kOffsetSide = sizeof(kOffsetLevels);
constexpr int32 kFirstShadeIndex = kCubeSide * kCubeSide * kCubeSide;
constexpr int32 kFirstOffsetIndex = kFirstShadeIndex + kEyeColorCount * kShadeCount;
static_assert(kFirstShadeIndex == 125 && kFirstOffsetIndex == 194, "the layout above");
// The offset cube's two diagonal points that are no entries, by level.
constexpr int32 kMissingOffsetLow = 1;
constexpr int32 kMissingOffsetHigh = 3;

// The same cell as BScreen::IndexForColor() looks up.
constexpr int32
cell_of(uint8 red, uint8 green, uint8 blue)
{
	return (red >> 2) << (2 * kCellBits) | (green >> 2) << kCellBits | (blue >> 2);
}

// Distances are taken in doubled coordinates, where cell centres are whole:
// the centre of cell q is 8q + 3, an entry's level l is 2l.
constexpr int32
doubled_centre(int32 cell)
{
	return 8 * cell + 3;
}

constexpr int32
square(int32 value)
{
	return value * value;
}

constexpr bool
missing_offset(int32 r, int32 g, int32 b)
{
	return r == g && g == b && (r == kMissingOffsetLow || r == kMissingOffsetHigh);
}

struct ColorList {
	rgb_color colors[256] = {};

	consteval ColorList()
	{
		int32 count = 0;
		colors[count++] = rgb_color{0, 0, 0, 255};
		for (uint8 r : kCubeLevels)
			for (uint8 g : kCubeLevels)
				for (uint8 b : kCubeLevels)
					if (r != 0 || g != 0 || b != 0)
						colors[count++] = rgb_color{r, g, b, 255};
		for (const EyeColor& color : kEyeColors)
			for (int32 step = kDarkestShade; step <= kFullShade; step++)
				colors[count++] = shade_of(color, step);
		for (int32 r = 0; r < kOffsetSide; r++)
			for (int32 g = 0; g < kOffsetSide; g++)
				for (int32 b = 0; b < kOffsetSide; b++)
					if (!missing_offset(r, g, b))
						colors[count++] = rgb_color{kOffsetLevels[r], kOffsetLevels[g],
							kOffsetLevels[b], 255};
		// 1 + 124 + 69 + 62 entries: the table is exactly full.
	}
};

// The offset cube's points by position (red slowest), as the list adds
// them: the entry's index, or -1 for the two missing points.
struct OffsetIndices {
	int32 of[kOffsetSide * kOffsetSide * kOffsetSide] = {};

	consteval OffsetIndices()
	{
		int32 next = kFirstOffsetIndex;
		for (int32 r = 0; r < kOffsetSide; r++)
			for (int32 g = 0; g < kOffsetSide; g++)
				for (int32 b = 0; b < kOffsetSide; b++)
					of[(r * kOffsetSide + g) * kOffsetSide + b] = missing_offset(r, g, b) ? -1
																						  : next++;
	}
};

// For each cell of one component: the nearest level of each cube and its
// squared distance, and the offset cube's second nearest, which stands in
// when the nearest offset point is one of the two missing ones.
struct AxisLevels {
	uint8 cube[kCellsPerSide] = {};
	int32 cubeDistance[kCellsPerSide] = {};
	uint8 offset[kCellsPerSide] = {};
	int32 offsetDistance[kCellsPerSide] = {};
	uint8 nextOffset[kCellsPerSide] = {};
	int32 nextOffsetDistance[kCellsPerSide] = {};
	// cubeDistance - offsetDistance.
	int32 cubeOverOffset[kCellsPerSide] = {};

	consteval AxisLevels()
	{
		for (int32 q = 0; q < kCellsPerSide; q++) {
			const int32 centre = doubled_centre(q);
			cubeDistance[q] = INT32_MAX;
			for (int32 i = 0; i < kCubeSide; i++) {
				int32 distance = square(centre - 2 * kCubeLevels[i]);
				if (distance < cubeDistance[q]) {
					cube[q] = (uint8)i;
					cubeDistance[q] = distance;
				}
			}
			offsetDistance[q] = INT32_MAX;
			nextOffsetDistance[q] = INT32_MAX;
			for (int32 i = 0; i < kOffsetSide; i++) {
				int32 distance = square(centre - 2 * kOffsetLevels[i]);
				if (distance < offsetDistance[q]) {
					nextOffset[q] = offset[q];
					nextOffsetDistance[q] = offsetDistance[q];
					offset[q] = (uint8)i;
					offsetDistance[q] = distance;
				} else if (distance < nextOffsetDistance[q]) {
					nextOffset[q] = (uint8)i;
					nextOffsetDistance[q] = distance;
				}
			}
			cubeOverOffset[q] = cubeDistance[q] - offsetDistance[q];
		}
	}
};

// The least whole number whose square is at least value, for values below
// 2^60: Newton's steps down from above the root, then the last correction.
constexpr int64
root_above(int64 value)
{
	if (value <= 0)
		return 0;
	int64 root = (int64)1 << 30;
	for (int64 next = (root + value / root) / 2; next < root; next = (root + value / root) / 2)
		root = next;
	return root * root < value ? root + 1 : root;
}

// root_above() of cell distances by blocks of 64 distances: a bound at
// least the root of every distance in its block, looked up rather than
// worked out for each cell.
struct DistanceRoots {
	static constexpr int32 kBlockBits = 6;
	static constexpr int32 kBlocks = 1024;
	int32 above[kBlocks] = {};

	consteval DistanceRoots()
	{
		for (int32 i = 0; i < kBlocks; i++)
			above[i] = (int32)root_above((int64)(i + 1) << kBlockBits);
	}

	constexpr int64 of(int32 distance) const
	{
		int32 block = distance >> kBlockBits;
		return block < kBlocks ? above[block] : root_above(distance);
	}
};

constexpr ColorList kColorList;
constexpr OffsetIndices kOffsetIndices;
constexpr AxisLevels kAxisLevels;
constexpr DistanceRoots kDistanceRoots;

// Every cell's nearest cube entry. A cell centre is never half-way between
// two levels of a component, so the nearest point of a cube is unique; when
// it is a missing offset point, the nearest remaining one differs from it in
// a single component. Equal distances go to the 5-level cube, whose indices
// are the lower. Along a column the 5-level cube wins where its distance in
// the last component exceeds the offset cube's by no more than the column's
// lead in the other two; the loop over cells does little else, since it is
// where the compiler spends its time.
// Returns the distance of the plane's farthest cell from its entry.
consteval int32
fill_cube_cells(uint8* plane, int32 r)
{
	const AxisLevels& axis = kAxisLevels;
	int32 farthest = 0;
	for (int32 g = 0; g < kCellsPerSide; g++) {
		uint8* column = plane + (g << kCellBits);
		const int32 cubeBase = (axis.cube[r] * kCubeSide + axis.cube[g]) * kCubeSide;
		const int32 cubeDistance = axis.cubeDistance[r] + axis.cubeDistance[g];
		const int32 offsetBase = (axis.offset[r] * kOffsetSide + axis.offset[g]) * kOffsetSide;
		const int32 offsetDistance = axis.offsetDistance[r] + axis.offsetDistance[g];
		const int32 offsetLead = offsetDistance - cubeDistance;
		for (int32 b = 0; b < kCellsPerSide; b++) {
			int32 distance = cubeDistance + axis.cubeDistance[b];
			int32 index = cubeBase + axis.cube[b];
			const int32 offsetIndex = kOffsetIndices.of[offsetBase + axis.offset[b]];
			if (axis.cubeOverOffset[b] <= offsetLead) {
				// The 5-level cube.
			} else if (offsetIndex >= 0) {
				distance = offsetDistance + axis.offsetDistance[b];
				index = offsetIndex;
			} else {
				// A missing point: each offset point one component away.
				const int32 cellOf[3] = {r, g, b};
				for (int32 k = 0; k < 3; k++) {
					int32 level[3] = {axis.offset[r], axis.offset[g], axis.offset[b]};
					level[k] = axis.nextOffset[cellOf[k]];
					const int32 other = offsetDistance + axis.offsetDistance[b]
						- axis.offsetDistance[cellOf[k]] + axis.nextOffsetDistance[cellOf[k]];
					const int32 otherIndex =
						kOffsetIndices
							.of[(level[0] * kOffsetSide + level[1]) * kOffsetSide + level[2]];
					if (other < distance || (other == distance && otherIndex < index)) {
						distance = other;
						index = otherIndex;
					}
				}
			}
			column[b] = (uint8)index;
			farthest = distance > farthest ? distance : farthest;
		}
	}
	return farthest;
}

// Where an eye shade is nearer a cell's centre than the entry the cell
// holds, the shade takes the cell. The shades of a colour u are u × step /
// 32 with every component truncated, so each lies within 2 (doubled) of the
// line through black and u in every component, within 4 of the line. A
// shade can therefore beat an entry at distance d only where the centre lies
// within sqrt(d) + 4 of the line. Distances to the line are compared squared
// and times |u|², so that they stay whole; along a column of cells,
// |u|² × (squared distance) = a z² - 2 beta z + gamma. farthest is the
// distance of the plane's farthest cell from its entry, which bounds where a
// shade can win at all.
consteval void
fill_shade_cells(uint8* plane, int32 r, int32 farthest)
{
	const rgb_color* list = kColorList.colors;
	const int64 tubeRadius = kDistanceRoots.of(farthest) + 4;
	const int64 x = doubled_centre(r);
	for (int32 m = 0; m < kEyeColorCount; m++) {
		const int64 ur = kEyeColors[m].red, ug = kEyeColors[m].green, ub = kEyeColors[m].blue;
		const int64 uu = ur * ur + ug * ug + ub * ub;
		const int64 a = uu - ub * ub;
		const int32 firstShade = kFirstShadeIndex + m * kShadeCount;
		for (int32 g = 0; g < kCellsPerSide; g++) {
			const int64 y = doubled_centre(g);
			const int64 w = x * ur + y * ug;
			const int64 beta = ub * w;
			const int64 gamma = (x * x + y * y) * uu - w * w;
			// The column's stretch within the tube of the farthest distance,
			// one more unit each way for the divisions' truncation.
			const int64 reach = beta * beta - a * (gamma - tubeRadius * tubeRadius * uu);
			if (reach < 0)
				continue;
			const int64 half = root_above(reach);
			const int64 lowZ = (beta - half) / a - 1;
			const int64 highZ = (beta + half) / a + 1;
			const int32 firstB = lowZ <= doubled_centre(0) ? 0 : (int32)((lowZ - 3 + 7) / 8);
			const int32 lastB = highZ >= doubled_centre(kCellsPerSide - 1) ? kCellsPerSide - 1
				: highZ < doubled_centre(0)                                ? -1
											: (int32)((highZ - 3) / 8);
			uint8* column = plane + (g << kCellBits);
			for (int32 b = firstB; b <= lastB; b++) {
				const int64 z = doubled_centre(b);
				const rgb_color& held = list[column[b]];
				const int32 distance = square((int32)x - 2 * held.red)
					+ square((int32)y - 2 * held.green) + square((int32)z - 2 * held.blue);
				const int64 within = kDistanceRoots.of(distance) + 4;
				if ((a * z - 2 * beta) * z + gamma > within * within * uu)
					continue;
				// The four shades around the projection, step 16 (C · u) / |u|².
				int32 step = (int32)(16 * (w + z * ub) / uu) - 1;
				step = step < kDarkestShade ? kDarkestShade : step;
				step = step > kFullShade - 3 ? kFullShade - 3 : step;
				int32 bestDistance = distance;
				int32 bestIndex = column[b];
				for (int32 index = firstShade + step - kDarkestShade, last = index + 3;
					 index <= last; index++) {
					const rgb_color& shade = list[index];
					const int32 other = square((int32)x - 2 * shade.red)
						+ square((int32)y - 2 * shade.green) + square((int32)z - 2 * shade.blue);
					if (other < bestDistance || (other == bestDistance && index < bestIndex)) {
						bestDistance = other;
						bestIndex = index;
					}
				}
				column[b] = (uint8)bestIndex;
			}
		}
	}
}

consteval color_map
make_color_map()
{
	color_map map{};
	map.id = 0;
	std::copy(kColorList.colors, kColorList.colors + 256, map.color_list);
	for (int32 r = 0; r < kCellsPerSide; r++) {
		uint8* plane = map.index_map + r * kCellsPerPlane;
		fill_shade_cells(plane, r, fill_cube_cells(plane, r));
	}
	for (int32 i = 0; i < 256; i++) {
		const rgb_color& c = map.color_list[i];
		map.inversion_map[i] = map.index_map[cell_of(255 - c.red, 255 - c.green, 255 - c.blue)];
	}
	return map;
}

constexpr color_map kSystemColors = make_color_map();

} // namespace

const color_map*
BScreen::system_colors()
{
	return &kSystemColors;
}

bool
BScreen::IsValid() const
{
	return DisplayBackEnd::Current() != nullptr;
}

BRect
BScreen::Frame() const
{
	DisplayBackEnd* display = DisplayBackEnd::Current();
	return display != nullptr ? DisplayScale::FromPixels(display->ScreenFrame(), display->Scale())
							  : BRect();
}

std::vector<BRect>
BScreen::MonitorFrames() const
{
	DisplayBackEnd* display = DisplayBackEnd::Current();
	if (display == nullptr)
		return std::vector<BRect>();
	std::vector<BRect> monitors = display->MonitorFrames();
	for (BRect& monitor : monitors)
		monitor = DisplayScale::FromPixels(monitor, display->Scale());
	return monitors;
}

int32
BScreen::Scale() const
{
	DisplayBackEnd* display = DisplayBackEnd::Current();
	return display != nullptr ? display->Scale() : 1;
}

BRect
BScreen::ToPixels(BRect frame) const
{
	return DisplayScale::ToPixels(frame, Scale());
}

BRect
BScreen::FromPixels(BRect frame) const
{
	return DisplayScale::FromPixels(frame, Scale());
}

color_space
BScreen::ColorSpace() const
{
	return B_COLOR_8_BIT;
}
