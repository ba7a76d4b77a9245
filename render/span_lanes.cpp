#include "span_lanes.h"

#include <immintrin.h>

#include "span_runs.h"

// Each lane holds one row. An edge records the same columns as the span-list
// filler's walk, taken from their closed form: step j of an edge (the row j
// rows from its start, toward its end) begins at column
//   start.x + (j * dx + bias) / ady
// with bias = ady / 2 for a steep edge (one column per row) and
// ady - 1 - dx / 2 for a shallow one (a run up to one column before the next
// step's first). That column is computed for all eight rows at once as a
// fixed-point value with 16 fractional bits (column16) plus j times the
// columns per step (stepColumns16); its whole part is the exact quotient, so
// the rows come out as the walk records them, quirks included. Every lane
// then takes the union of the edges that reach its row, in edge order, so
// that a horizontal edge replaces the row it lies in and later edges widen
// it again, as in the walk.

namespace {

typedef int32 Rows __attribute__((vector_size(32)));
typedef uint32 RowsUnsigned __attribute__((vector_size(32)));
typedef uint8 Block32 __attribute__((vector_size(32)));

constexpr int32 kLanes = 8;
constexpr Rows kLane = {0, 1, 2, 3, 4, 5, 6, 7};

// ceil(2^31 / d), for the fixed-point steps. With d < 128, corners within
// 2^13 columns and steps up to 128, the values carried below stay above the
// exact quotient by less than 1 + n / 2^15 units of 2^-16 for the start
// column's numerator n and 1 + dx / 2^15 per step: under 195 units in all,
// while an exact quotient that is not whole lies at least 2^16 / d > 516
// units below the next column.
constexpr int32 kReciprocalShift = 31;

struct StepReciprocals {
	uint32 of[kLaneMaxRows + 1] = {};

	constexpr StepReciprocals()
	{
		for (uint64 d = 1; d <= kLaneMaxRows; d++)
			of[d] = (uint32)((((uint64)1 << kReciprocalShift) + d - 1) / d);
	}
};

constexpr StepReciprocals kStepReciprocals;

// The polygon's edges, one in each lane of a 128-bit vector: edge i joins
// corner i to the next.
typedef int32 Edges __attribute__((vector_size(16)));
typedef uint32 EdgesUnsigned __attribute__((vector_size(16)));

// n / ady for every edge with 16 fractional bits, rounded up: at or above
// the exact value. The products of the 32-bit numerators and reciprocals
// are taken whole, in 64 bits, by the one instruction that multiplies 32 by
// 32 bits into 64.
__attribute__((target("avx2"))) inline Edges
quotients16(Edges numerators, EdgesUnsigned reciprocals)
{
	const __m256i products = _mm256_mul_epu32(_mm256_cvtepu32_epi64((__m128i)numerators),
		_mm256_cvtepu32_epi64((__m128i)reciprocals));
	const __m256i quotients = _mm256_srli_epi64(
		_mm256_add_epi64(products, _mm256_set1_epi64x(0x7fff)), kReciprocalShift - 16);
	// The low half of each 64-bit quotient, in the order of the edges.
	const __m256i packed = _mm256_permutevar8x32_epi32(quotients,
		_mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
	return (Edges)_mm256_castsi256_si128(packed);
}

// The edges set up for the lanes, one entry per edge.
struct LaneEdges {
	// The walk's start and end columns: every column it records lies
	// between them.
	alignas(16) int32 startX[4];
	alignas(16) int32 endX[4];
	// The row of step 0, and the row direction of the steps (+1 or -1).
	alignas(16) int32 startY[4];
	alignas(16) int32 step[4];
	// The last step recorded: ady, or ady - 1 for a triangle's steep edge,
	// whose walk stops before the end's row.
	alignas(16) int32 lastStep[4];
	// The first column of step 0, and the columns per step, 16 fractional
	// bits.
	alignas(16) int32 column16[4];
	alignas(16) int32 stepColumns16[4];
	// From a step's first column to its last: 0 for a steep edge, the next
	// step's first column less one for a shallow one; 16 fractional bits.
	alignas(16) int32 lastColumnOffset16[4];
	// All ones for a horizontal edge.
	alignas(16) int32 horizontal[4];
};

// All edges at once, one in each lane, which also keeps the set-up free of
// branches: the edges of the eye come steep and shallow, one way and the
// other, in no order a predictor could learn, so both cases are worked out
// and masks choose.
template<int32 kCorners>
__attribute__((target("avx2"))) inline void
set_up_lane_edges(const PolygonSetup& polygon, LaneEdges* edges)
{
	const CanvasPoint* c = polygon.corners;
	const Edges ax = {c[0].x, c[1].x, c[2].x, kCorners == 4 ? c[3].x : c[0].x};
	const Edges ay = {c[0].y, c[1].y, c[2].y, kCorners == 4 ? c[3].y : c[0].y};
	const Edges bx = {c[1].x, c[2].x, kCorners == 4 ? c[3].x : c[0].x, c[0].x};
	const Edges by = {c[1].y, c[2].y, kCorners == 4 ? c[3].y : c[0].y, c[0].y};
	// Equal x keeps a as the start.
	const Edges swap = ax > bx;
	const Edges startX = swap ? bx : ax;
	const Edges startY = swap ? by : ay;
	const Edges endX = swap ? ax : bx;
	const Edges endY = swap ? ay : by;
	const Edges dx = endX - startX;
	const Edges dy = endY - startY;
	const Edges ady = dy < 0 ? -dy : dy;
	const Edges steep = dx < ady;
	const EdgesUnsigned reciprocals = {kStepReciprocals.of[ady[0]], kStepReciprocals.of[ady[1]],
		kStepReciprocals.of[ady[2]], kStepReciprocals.of[ady[3]]};

	// A steep edge's columns start at step 0 with bias ady / 2; a shallow
	// one's at step 1 with the numerator dx + bias, which is never negative,
	// and step 0 begins at the start itself.
	const Edges stepColumns16 = quotients16(dx, reciprocals);
	const Edges start16 = (Edges)((EdgesUnsigned)startX << 16);
	const Edges steepColumn16 = start16 + quotients16(ady >> 1, reciprocals);
	const Edges shallowColumn16 = start16 + quotients16(dx + ady - 1 - (dx >> 1), reciprocals)
		- stepColumns16;
	const Edges lastStep = ady + (kCorners == 3 ? steep : (Edges){});
	const Edges column16 = steep ? steepColumn16 : shallowColumn16;
	const Edges lastColumnOffset16 = steep ? (Edges){} : stepColumns16 - 65536;
	const Edges step = (dy >> 31) | 1;
	const Edges horizontal = ady == 0;

	memcpy(edges->startX, &startX, sizeof(Edges));
	memcpy(edges->endX, &endX, sizeof(Edges));
	memcpy(edges->startY, &startY, sizeof(Edges));
	memcpy(edges->step, &step, sizeof(Edges));
	memcpy(edges->lastStep, &lastStep, sizeof(Edges));
	memcpy(edges->column16, &column16, sizeof(Edges));
	memcpy(edges->stepColumns16, &stepColumns16, sizeof(Edges));
	memcpy(edges->lastColumnOffset16, &lastColumnOffset16, sizeof(Edges));
	memcpy(edges->horizontal, &horizontal, sizeof(Edges));
}

// The span lists of the visible rows, eight rows at a time: for row
// firstRow + k, the byte offset of its first pixel in startList[k] and the
// offset into kLeadingBytes of its run's mask in maskList[k]
// (kShortRunPixels - pixels; negative for runs longer than that). Empty
// rows get a run of no pixels at their row's start. Returns whether any
// row's run is longer than kShortRunPixels.
template<int32 kCorners>
__attribute__((target("avx2"), always_inline)) inline bool
spans_by_lanes(const LaneEdges& edges, const PolygonSetup& polygon, const SpanCanvas& canvas,
	int32* startList, int32* maskList)
{
	const int32 lastColumn = canvas.width - 1;
	const int32 emptyLeft = empty_left(polygon.outline);
	const int32 emptyRight = empty_right(polygon.outline);
	const int32 visibleRows = polygon.lastRow - polygon.firstRow + 1;
	Rows longRuns = kLane & 0;
	for (int32 k = 0; k < visibleRows; k += kLanes) {
		const Rows row = polygon.firstRow + k + kLane;
		Rows left = (kLane & 0) + emptyLeft;
		Rows right = (kLane & 0) + emptyRight;
		for (int32 i = 0; i < kCorners; i++) {
			if (edges.horizontal[i]) {
				// It replaces its row's span, its own ends included.
				const Rows onEdge = row == edges.startY[i];
				left = onEdge ? edges.startX[i] : left;
				right = onEdge ? edges.endX[i] : right;
				continue;
			}
			const Rows stepIndex = (row - edges.startY[i]) * edges.step[i];
			const Rows recorded = (RowsUnsigned)stepIndex <= (uint32)edges.lastStep[i];
			const RowsUnsigned first16 = (uint32)edges.column16[i]
				+ (RowsUnsigned)stepIndex * (uint32)edges.stepColumns16[i];
			const RowsUnsigned last16 = first16 + (uint32)edges.lastColumnOffset16[i];
			Rows first = (Rows)first16 >> 16;
			Rows last = (Rows)last16 >> 16;
			// Step 0 of a shallow edge begins at its start, the last step
			// ends at its end.
			first = first < edges.startX[i] ? edges.startX[i] : first;
			last = last > edges.endX[i] ? edges.endX[i] : last;
			left = recorded ? (first < left ? first : left) : left;
			right = recorded ? (last > right ? last : right) : right;
		}
		// Clipped to the canvas; rows that no edge reached, and spans wholly
		// beside the canvas, hold left > right.
		left = left < 0 ? 0 : left;
		right = right > lastColumn ? lastColumn : right;
		Rows pixels = right - left + 1;
		const Rows empty = pixels <= 0;
		pixels = empty ? 0 : pixels;
		left = empty ? 0 : left;
		longRuns |= pixels > kShortRunPixels;
		const Rows start = row * canvas.bytesPerRow + left;
		const Rows mask = kShortRunPixels - pixels;
		memcpy(startList + k, &start, sizeof(start));
		memcpy(maskList + k, &mask, sizeof(mask));
	}
	int32 anyLong = 0;
	for (int32 i = 0; i < kLanes; i++)
		anyLong |= longRuns[i];
	return anyLong != 0;
}

// A row's run merged into the 32 bytes from its start, one load and one
// store, whatever its length up to kShortRunPixels; a run of no pixels
// writes the bytes back as they were.
__attribute__((target("avx2"), always_inline)) inline void
merge_run(char* start, int32 maskAt, Block32 block)
{
	Block32 mask, old;
	memcpy(&mask, kLeadingBytes + maskAt, sizeof(mask));
	memcpy(&old, start, sizeof(old));
	const Block32 merged = mask ? block : old;
	memcpy(start, &merged, sizeof(merged));
}

// The span writer for the lanes' lists: every row merged into its block, or,
// for the polygons that have runs longer than kShortRunPixels, those runs
// by the exact writer.
__attribute__((target("avx2"), always_inline)) inline void
write_lane_spans(const PolygonSetup& polygon, const SpanCanvas& canvas, const int32* startList,
	const int32* maskList, bool longRuns)
{
	const uint32 color = polygon.color;
	const uint32 words[8] = {color, color, color, color, color, color, color, color};
	Block32 block;
	memcpy(&block, words, sizeof(block));
	const int32* const pastStart = startList + (polygon.lastRow - polygon.firstRow + 1);
	if (!longRuns) {
		for (; startList != pastStart; startList++, maskList++)
			merge_run(canvas.bits + *startList, *maskList, block);
		return;
	}
	for (; startList != pastStart; startList++, maskList++) {
		if (*maskList >= 0)
			merge_run(canvas.bits + *startList, *maskList, block);
		else
			write_run(canvas.bits + *startList, kShortRunPixels - *maskList - 1, color);
	}
}

} // namespace

bool
processor_has_lanes()
{
	return __builtin_cpu_supports("avx2");
}

// One function for the whole polygon: the set-up, the spans and the writer
// run without calls.
template<int32 kCorners>
__attribute__((target("avx2"))) void
fill_by_lanes(const PolygonSetup& polygon, const SpanCanvas& canvas)
{
	LaneEdges edges;
	set_up_lane_edges<kCorners>(polygon, &edges);
	int32* startList = canvas.spans;
	int32* maskList = canvas.spans + kLaneMaxRows + 1;
	const bool longRuns = spans_by_lanes<kCorners>(edges, polygon, canvas, startList, maskList);
	write_lane_spans(polygon, canvas, startList, maskList, longRuns);
}

template __attribute__((target("avx2"))) void fill_by_lanes<3>(const PolygonSetup& polygon,
	const SpanCanvas& canvas);
template __attribute__((target("avx2"))) void fill_by_lanes<4>(const PolygonSetup& polygon,
	const SpanCanvas& canvas);
