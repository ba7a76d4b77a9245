#include "Screen.h"

#include "display/DisplayBackEnd.h"

// The palette.
//
// The eyes are shaded in three colours at 23 brightness steps each
// (component × b / 32 for b = 10 to 32); every one of those 69 colours is an
// entry of its own, so that neighbouring steps never merge. The rest is for
// ordinary colours: a 5-level cube and a 4-level cube set between its levels
// (a body-centred lattice, so that no colour is far from an entry).
//
//   index      entries
//   0          black (0, 0, 0), the canvas background
//   1-124      cube of the levels 0, 64, 127, 191, 255, red slowest, black
//              skipped (it is entry 0)
//   125-147    the eye greys (220, 220, 220) × b / 32, b = 10 to 32:
//              68, 75, 82, ... 213, 220
//   148-170    the eye blues (65, 40, 255) × b / 32, b = 10 to 32
//   171-193    the eye greens (32, 248, 32) × b / 32, b = 10 to 32
//   194-255    cube of the levels 32, 96, 160, 224, red slowest, without
//              (96, 96, 96), which is an eye grey already, and
//              (224, 224, 224), which eye grey 220 stands for
//
// The cube's middle level is 127 rather than 128: 128 would share its
// matching cell (below) with the eye grey 130 and lose it.
//
// Matching. IndexForColor() answers from a table of 2^18 cells, one per
// colour with the two low bits of each component dropped. A cell holds the
// entry nearest to the cell's centre (4q + 1.5 in each component, q the
// component >> 2) by plain squared distance in RGB, ties going to the lower
// index. Every entry lies in a cell of its own and is the nearest entry to
// that cell's centre, so each palette colour matches its own index.

namespace {

constexpr int kCellBits = 6;
constexpr int kCellCount = 1 << (3 * kCellBits);
static_assert(sizeof(color_map::index_map) == kCellCount, "one byte per matching cell");

struct EyeRamp {
	uint8 red;
	uint8 green;
	uint8 blue;
};

constexpr EyeRamp kEyeRamps[] = {{220, 220, 220}, {65, 40, 255}, {32, 248, 32}};
constexpr int kFirstStep = 10;
constexpr int kLastStep = 32;

constexpr uint8 kCubeLevels[] = {0, 64, 127, 191, 255};
constexpr uint8 kOffsetLevels[] = {32, 96, 160, 224};

// The same cell as BScreen::IndexForColor() looks up.
int cell_of(uint8 red, uint8 green, uint8 blue)
{
	return (red >> 2) << (2 * kCellBits) | (green >> 2) << kCellBits | (blue >> 2);
}

void fill_colors(rgb_color* list)
{
	int count = 0;
	auto add = [&](int r, int g, int b) {
		list[count++] = rgb_color{(uint8)r, (uint8)g, (uint8)b, 255};
	};

	add(0, 0, 0);
	for (uint8 r : kCubeLevels)
		for (uint8 g : kCubeLevels)
			for (uint8 b : kCubeLevels)
				if (r != 0 || g != 0 || b != 0)
					add(r, g, b);
	for (const EyeRamp& ramp : kEyeRamps)
		for (int step = kFirstStep; step <= kLastStep; step++)
			add(ramp.red * step / 32, ramp.green * step / 32, ramp.blue * step / 32);
	for (uint8 r : kOffsetLevels)
		for (uint8 g : kOffsetLevels)
			for (uint8 b : kOffsetLevels)
				if (!(r == g && g == b && (r == 96 || r == 224)))
					add(r, g, b);
	// 1 + 124 + 69 + 62 entries: the table is exactly full.
}

// Squared distance in doubled coordinates, so that cell centres are whole.
inline int32 distance2(int32 r2, int32 g2, int32 b2, const rgb_color& c)
{
	int32 dr = r2 - 2 * c.red;
	int32 dg = g2 - 2 * c.green;
	int32 db = b2 - 2 * c.blue;
	return dr * dr + dg * dg + db * db;
}

// Fills the cells block by block: a block of 4 × 4 × 4 cells first narrows
// the palette to the entries that can be nearest to any of its cell centres
// (those whose least distance to the block's box of centres does not exceed
// the smallest greatest distance of any entry), then each cell searches only
// those. The answer is the one a full search gives, ties included, since the
// candidates keep palette order.
void fill_index_map(const rgb_color* list, uint8* cells)
{
	constexpr int kBlock = 4;
	constexpr int kBlocks = (1 << kCellBits) / kBlock;
	for (int br = 0; br < kBlocks; br++)
		for (int bg = 0; bg < kBlocks; bg++)
			for (int bb = 0; bb < kBlocks; bb++) {
				// The block's centres span [lo, hi] in doubled coordinates.
				int32 lo[3] = {8 * kBlock * br + 3, 8 * kBlock * bg + 3, 8 * kBlock * bb + 3};
				int32 hi[3] = {lo[0] + 8 * (kBlock - 1), lo[1] + 8 * (kBlock - 1),
					lo[2] + 8 * (kBlock - 1)};
				int32 least[256];
				int32 bound = INT32_MAX;
				for (int i = 0; i < 256; i++) {
					int32 c[3] = {2 * list[i].red, 2 * list[i].green, 2 * list[i].blue};
					int32 nearSum = 0;
					int32 farSum = 0;
					for (int k = 0; k < 3; k++) {
						int32 nearGap = c[k] < lo[k] ? lo[k] - c[k] : c[k] > hi[k] ? c[k] - hi[k] : 0;
						int32 farGap = c[k] - lo[k] > hi[k] - c[k] ? c[k] - lo[k] : hi[k] - c[k];
						nearSum += nearGap * nearGap;
						farSum += farGap * farGap;
					}
					least[i] = nearSum;
					if (farSum < bound)
						bound = farSum;
				}
				uint8 candidates[256];
				int candidateCount = 0;
				for (int i = 0; i < 256; i++)
					if (least[i] <= bound)
						candidates[candidateCount++] = (uint8)i;

				for (int r = 0; r < kBlock; r++)
					for (int g = 0; g < kBlock; g++)
						for (int b = 0; b < kBlock; b++) {
							int qr = br * kBlock + r;
							int qg = bg * kBlock + g;
							int qb = bb * kBlock + b;
							int32 best = INT32_MAX;
							uint8 bestIndex = 0;
							for (int n = 0; n < candidateCount; n++) {
								int32 d = distance2(8 * qr + 3, 8 * qg + 3, 8 * qb + 3,
									list[candidates[n]]);
								if (d < best) {
									best = d;
									bestIndex = candidates[n];
								}
							}
							cells[qr << (2 * kCellBits) | qg << kCellBits | qb] = bestIndex;
						}
			}
}

color_map* make_color_map()
{
	color_map* map = new color_map;
	map->id = 0;
	fill_colors(map->color_list);
	fill_index_map(map->color_list, map->index_map);
	for (int i = 0; i < 256; i++) {
		const rgb_color& c = map->color_list[i];
		map->inversion_map[i] = map->index_map[cell_of(255 - c.red, 255 - c.green, 255 - c.blue)];
	}
	return map;
}

} // namespace

const color_map* BScreen::make_system_colors()
{
	return make_color_map();
}

bool BScreen::IsValid() const
{
	return DisplayBackEnd::Current() != nullptr;
}

BRect BScreen::Frame() const
{
	DisplayBackEnd* display = DisplayBackEnd::Current();
	return display != nullptr ? display->ScreenFrame() : BRect();
}

std::vector<BRect> BScreen::MonitorFrames() const
{
	DisplayBackEnd* display = DisplayBackEnd::Current();
	return display != nullptr ? display->MonitorFrames() : std::vector<BRect>();
}

color_space BScreen::ColorSpace() const
{
	return B_COLOR_8_BIT;
}
