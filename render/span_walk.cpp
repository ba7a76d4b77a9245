#include "span_walk.h"

#include "span_runs.h"

namespace {

// The span lists of one polygon: for row minY + k, the leftmost column any
// edge reached is left[k] and the rightmost is right[k], right being a fixed
// distance after left.
struct SpanLists {
	int32* left;
	ptrdiff_t toRight;
	int32 minY;
};

// Exact division of small numbers by a multiplication: for 1 <= divisor <
// 512 and 0 <= n < 2^26, (n * ceil(2^35 / divisor)) >> 35 is n / divisor,
// since the multiplier's excess, at most n / 2^35 < 2^-9 of a unit, stays
// below the 1 / divisor that any remainder lies under the next quotient.
constexpr int32 kReciprocalShift = 35;
constexpr int32 kReciprocalCount = 512;

struct Reciprocals {
	uint64 of[kReciprocalCount] = {};

	constexpr Reciprocals()
	{
		const uint64 one = (uint64)1 << kReciprocalShift;
		for (int32 d = 1; d < kReciprocalCount; d++)
			of[d] = one / d + 1 - (one % d == 0);
	}
};

constexpr Reciprocals kReciprocals;

inline int32
divide_small(int32 n, int32 divisor)
{
	return (int32)(((uint64)n * kReciprocals.of[divisor]) >> kReciprocalShift);
}

// One point recorded into a row: the row's span widened to reach it.
inline void
record(int32* left, ptrdiff_t toRight, int32 first, int32 last)
{
	const int32 held = left[0];
	const int32 heldRight = left[toRight];
	left[0] = first < held ? first : held;
	left[toRight] = last > heldRight ? last : heldRight;
}

// Walks one edge, always toward larger x, and records the columns it reaches
// in each row. The column-by-column and row-by-row walks with their error
// terms are replaced by their closed form, stepped one row at a time: row j
// of the edge (j rows from the start) begins at column
//   start.x + (j * dx + bias) / ady
// with bias = ady / 2 for a steep edge, which reaches one column per row,
// and ady - 1 - dx / 2 for a shallow one, which runs on to one column
// before the next row's first (row 0 begins at the start itself).
//
// The quotient is stepped as a fixed-point column with kReciprocalShift
// fractional bits (column35), kept at or above the exact value: the step is
// dx / ady in whole columns plus the remainder times ceil(2^35 / ady). Its
// excess stays below ady + j * ady units of 2^-35 column, under 2^-17 column
// for the at most 512 rows, while an exact value that is not a whole column
// lies at least 1/ady < 2^-9 column below the next one: the fixed-point
// column's whole part is the exact quotient in every row.
void
walk_edge(const SpanLists& lists, CanvasPoint a, CanvasPoint b, Outline outline)
{
	// Equal x keeps a as the start.
	const bool swap = a.x > b.x;
	const CanvasPoint start = swap ? b : a;
	const CanvasPoint end = swap ? a : b;

	const int32 dx = end.x - start.x;
	const int32 dy = end.y - start.y;
	const int32 step = dy >= 0 ? 1 : -1;
	const int32 ady = dy >= 0 ? dy : -dy;
	const ptrdiff_t toRight = lists.toRight;
	int32* row = lists.left + (start.y - lists.minY);

	if (ady == 0) {
		// A horizontal edge replaces the row's span, the edge's own ends
		// included; edges walked later may still widen it.
		row[0] = start.x;
		row[toRight] = end.x;
		return;
	}

	const uint64 perRow = kReciprocals.of[ady];
	const int32* const endRow = row + (ptrdiff_t)step * ady;
	if (dx >= ady) {
		// Shallow: each row from its first column to one before the next
		// row's, and the end's row on to the end.
		const int32 row1 = dx - dx / 2 + ady - 1;
		const int32 row1Column = divide_small(row1, ady);
		const int32 wholeColumns = divide_small(dx, ady);
		int64 column35 = ((int64)(start.x + row1Column) << kReciprocalShift)
			+ (int64)((uint64)(row1 - row1Column * ady) * perRow);
		const int64 step35 = ((int64)wholeColumns << kReciprocalShift)
			+ (int64)((uint64)(dx - wholeColumns * ady) * perRow);
		int32 first = start.x;
		do {
			const int32 next = (int32)(column35 >> kReciprocalShift);
			record(row, toRight, first, next - 1);
			first = next;
			column35 += step35;
			row += step;
		} while (row != endRow);
		record(row, toRight, first, end.x);
		return;
	}

	// Steep: one column per row, and the walk stops before the end's row.
	// Only the quadrilateral filler records the end point itself; in a
	// triangle a row through a corner can come out shorter for it.
	int64 column35 = ((int64)start.x << kReciprocalShift) + (int64)((uint64)(ady / 2) * perRow);
	const int64 step35 = (int64)((uint64)dx * perRow);
	do {
		const int32 column = (int32)(column35 >> kReciprocalShift);
		record(row, toRight, column, column);
		column35 += step35;
		row += step;
	} while (row != endRow);
	if (outline == Outline::kQuadrilateral)
		record(row, toRight, end.x, end.x);
}

// Every row of the polygon starts empty.
void
reset_span_lists(const SpanLists& lists, int32 rows, Outline outline, int32 spanEntries)
{
	const int32 emptyLeft = empty_left(outline);
	const int32 emptyRight = empty_right(outline);
	if (2 * rows + 3 > spanEntries) {
		for (int32 k = 0; k < rows; k++) {
			lists.left[k] = emptyLeft;
			lists.left[k + lists.toRight] = emptyRight;
		}
		return;
	}
	// Four entries a store. The left list's last store may run into the
	// right list, which is set after it; the right list's may run up to three
	// entries past it, which the test above leaves inside the buffer.
	typedef int32 Entries __attribute__((vector_size(16)));
	const Entries leftEntries = {emptyLeft, emptyLeft, emptyLeft, emptyLeft};
	const Entries rightEntries = {emptyRight, emptyRight, emptyRight, emptyRight};
	for (int32 k = 0; k < rows; k += 4)
		memcpy(lists.left + k, &leftEntries, sizeof(leftEntries));
	for (int32 k = 0; k < rows; k += 4)
		memcpy(lists.left + lists.toRight + k, &rightEntries, sizeof(rightEntries));
}

// Writes every visible row from its recorded left to its recorded right,
// clipped to the canvas. Rows whose left end lies right of their right end
// once clipped (rows no edge reached, spans wholly beside the canvas) are
// skipped.
void
write_span_lists(const SpanLists& lists, const PolygonSetup& polygon, const SpanCanvas& canvas)
{
	const int32 lastColumn = canvas.width - 1;
	const Block16 block = color_block16(polygon.color);
	// Runs that start at least a block before the bitmap's end may have it
	// read and written back around them.
	const int32 blockRoom = canvas.bitsLength - 16;
	char* row = canvas.bits + (size_t)polygon.firstRow * canvas.bytesPerRow;
	const int32* left = lists.left + (polygon.firstRow - lists.minY);
	const int32* const pastLeft = lists.left + (polygon.lastRow - lists.minY) + 1;

	if (polygon.minX >= 0 && polygon.maxX <= lastColumn
		&& polygon.lastRow * canvas.bytesPerRow + polygon.maxX <= blockRoom) {
		// Every edge stays between its corners, so a polygon within the
		// canvas's columns needs no clipping, and with a block of room after
		// its last row every short run may take the short-run writer. Rows
		// that no edge reached still hold left > right.
		for (; left != pastLeft; left++, row += canvas.bytesPerRow) {
			// One unsigned test sends empty rows (pixels <= 0) and long ones
			// to the exact writer, which skips the empty ones.
			const int32 pixels = left[lists.toRight] - left[0] + 1;
			if ((uint32)pixels - 1 < (uint32)kShortRunPixels)
				write_short_run(row + left[0], pixels, block);
			else
				write_run(row + left[0], pixels - 1, polygon.color);
		}
		return;
	}

	for (; left != pastLeft; left++, row += canvas.bytesPerRow) {
		const int32 first = left[0] < 0 ? 0 : left[0];
		const int32 last = left[lists.toRight] > lastColumn ? lastColumn : left[lists.toRight];
		if (last < first)
			continue;
		const int32 pixels = last - first + 1;
		if (pixels <= kShortRunPixels && row - canvas.bits + first <= blockRoom)
			write_short_run(row + first, pixels, block);
		else
			write_run(row + first, pixels - 1, polygon.color);
	}
}

} // namespace

void
walk_polygon(const PolygonSetup& polygon, const SpanCanvas& canvas)
{
	const int32 rows = polygon.maxY - polygon.minY + 1;
	const SpanLists lists{canvas.spans, rows, polygon.minY};
	reset_span_lists(lists, rows, polygon.outline, canvas.spanEntries);
	for (int32 i = 0; i < polygon.cornerCount; i++)
		walk_edge(lists, polygon.corners[i],
			polygon.corners[i + 1 < polygon.cornerCount ? i + 1 : 0], polygon.outline);
	write_span_lists(lists, polygon, canvas);
}
