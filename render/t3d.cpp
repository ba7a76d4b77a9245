#include "t3d.h"

#include <math.h>
#include <new>
#include <stdlib.h>
#include <string.h>

#include "Message.h"

namespace {

// Sixteen pixels at a time: a block holds the palette index in every byte.
typedef uint8 Block __attribute__((vector_size(16)));

inline Block load_block(const char* p)
{
	Block block;
	memcpy(&block, p, sizeof(block));
	return block;
}

inline void store_block(char* p, Block block)
{
	memcpy(p, &block, sizeof(block));
}

inline Block color_block(uint32 color)
{
	uint32 words[4] = {color, color, color, color};
	Block block;
	memcpy(&block, words, sizeof(block));
	return block;
}

template <typename Word>
inline void store_pair(char* start, int32 count, uint32 color)
{
	// The first and the last sizeof(Word) pixels of a run at least one
	// and at most two words long.
	Word word = (Word)(color * (uint64)0x0000000100000001ull);
	memcpy(start, &word, sizeof(word));
	memcpy(start + count - sizeof(word), &word, sizeof(word));
}

// The exact run writer: every store lies inside the run, and every byte of a
// store holds the index, so stores that overlap write the same pixels again
// and the result is exactly last + 1 pixels. Runs of 16 pixels or more are
// written as blocks, the last one ending at the run's end.
inline void write_run(char* start, int32 last, uint32 color)
{
	if (last < 0)
		return;
	int32 count = last + 1;
	if (count >= 16) {
		Block block = color_block(color);
		char* lastBlock = start + count - 16;
		for (char* p = start; p < lastBlock; p += 16)
			store_block(p, block);
		store_block(lastBlock, block);
	} else if (count >= 8) {
		store_pair<uint64>(start, count, color);
	} else if (count >= 4) {
		store_pair<uint32>(start, count, color);
	} else if (count >= 2) {
		store_pair<uint16>(start, count, color);
	} else {
		*start = (char)color;
	}
}

constexpr int32 kShortRowRun = 32;

// kShortRowRun 0xff bytes, then sixteen zeros: the 16 bytes from
// kShortRowRun - n on mask the first n bytes of a block, or all of it from
// 16 on.
alignas(16) constexpr uint8 kLeadingBytes[kShortRowRun + 16] = {
	0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
	0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
};

// The fillers' row writer, for 1 to kShortRowRun pixels with 16 bytes of
// the bitmap from start on: without a branch on the length. The first block
// is read and written back with the run's pixels merged in, so that a run
// shorter than a block leaves the bytes after it as they were; from 16
// pixels on the merged block is all index, and a second block ending at the
// run's end covers the rest. A short run's second store lands on its first
// block and writes it again.
inline void write_row_run(char* start, int32 count, Block color)
{
	Block mask = load_block((const char*)kLeadingBytes + kShortRowRun - count);
	Block old = load_block(start);
	Block merged = old ^ ((old ^ color) & mask);
	int32 tail = count > 16 ? count - 16 : 0;
	store_block(start, merged);
	store_block(start + tail, merged);
}

} // namespace

void hline(char* start, int32 last, uint32 color)
{
	write_run(start, last, color);
}

T3d::T3d(BRect frame, int32 resizingMode, int32 size_x, int32 size_y)
	: BView(frame, "Vistrel", resizingMode, B_WILL_DRAW), size_x(size_x), size_y(size_y)
{
	init_canvas();
}

T3d::T3d(BMessage* archive)
	: BView(archive)
{
	// An archive from elsewhere may lack a field; the canvas then follows
	// the view rather than a size that was never set.
	BRect archivedBounds;
	if (archive != nullptr && archive->FindRect("bounds", &archivedBounds) == B_OK) {
		// Bounds the view's pixels could not be worked out from, or that
		// would stretch its frame beyond what a view can hold, are not
		// taken, and the archive is refused.
		float width = archivedBounds.right - archivedBounds.left;
		float height = archivedBounds.bottom - archivedBounds.top;
		BRect frame = Frame();
		if (BView::IsArchivableFrame(archivedBounds)
			&& BView::IsArchivableFrame(BRect(frame.left, frame.top, frame.left + width,
				frame.top + height)))
			ResizeTo(width, height);
		else
			instantiation_refuse("a canvas's bounds are out of range");
	}
	BRect bounds = Bounds();
	if (archive == nullptr || archive->FindInt32("size_x", &size_x) != B_OK)
		size_x = pixels_across(bounds.left, bounds.right);
	if (archive == nullptr || archive->FindInt32("size_y", &size_y) != B_OK)
		size_y = pixels_across(bounds.top, bounds.bottom);
	init_canvas();
}

int32 T3d::pixels_across(float from, float to)
{
	// Inclusive edges, as in BRect::IntegerWidth(); 0 for anything that is
	// not a usable canvas side, NaN included.
	float across = to - from + 1.5f;
	if (!(across >= 1.0f && across < (float)kMaxSize + 1.0f))
		return 0;
	return (int32)across;
}

T3d::~T3d()
{
	delete bitmap;
	free(spans);
}

void T3d::init_canvas()
{
	// Without a bitmap or a span buffer the canvas stays blank: clear(), the
	// fillers and Draw() then do nothing.
	if (size_x >= 1 && size_x <= kMaxSize && size_y >= 1 && size_y <= kMaxSize) {
		bitmap = new (std::nothrow)
			BBitmap(BRect(0, 0, size_x - 1, size_y - 1), B_COLOR_8_BIT, false, false);
		if (bitmap != nullptr && bitmap->InitCheck() != B_OK) {
			delete bitmap;
			bitmap = nullptr;
		}
	}
	clear();
	spans = (int32*)malloc(kSpanEntries * sizeof(int32));
}

void T3d::Draw(BRect updateRect)
{
	(void)updateRect;
	if (bitmap != nullptr)
		DrawBitmap(bitmap, BPoint(0, 0));
}

void T3d::Draw()
{
	Draw(BRect(0, 0, 0, 0));
}

void T3d::clear()
{
	if (bitmap != nullptr)
		memset(bitmap->Bits(), 0, (size_t)bitmap->BitsLength());
}

namespace {

enum class Outline { kTriangle, kQuadrilateral };

struct Corner {
	int32 x;
	int32 y;
};

// The span lists of one polygon: for row minY + k, the leftmost column any
// edge reached is left[k] and the rightmost is right[k].
struct SpanLists {
	int32* left;
	int32* right;
	int32 minY;
};

// Exact division of small numbers by a multiplication: for 1 <= divisor <
// 512 and 0 <= n < 2^26, (n * ceil(2^35 / divisor)) >> 35 is n / divisor,
// since the multiplier's excess, at most n / 2^35 < 2^-9 of a unit, stays
// below the 1 / divisor that any remainder lies under the next quotient.
constexpr int32 kReciprocalShift = 35;

struct Reciprocals {
	uint64 of[T3d::kMaxSpanRows] = {};

	constexpr Reciprocals()
	{
		for (int32 d = 1; d < T3d::kMaxSpanRows; d++)
			of[d] = ((uint64)1 << kReciprocalShift) / d + 1 - (((uint64)1 << kReciprocalShift) % d == 0);
	}
};

constexpr Reciprocals kReciprocals;

inline int32 divide_small(int32 n, int32 divisor)
{
	return (int32)(((uint64)n * kReciprocals.of[divisor]) >> kReciprocalShift);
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
// fractional bits, kept at or above the exact value: the step is dx / ady
// in whole columns plus the remainder times ceil(2^35 / ady). Its excess
// stays below ady + j * ady units of 2^-35 column, under 2^-17 column for
// the at most 512 rows, while an exact value that is not a whole column
// lies at least 1/ady < 2^-9 column below the next one: the fixed-point
// column's whole part is the exact quotient in every row.
void walk_edge(const SpanLists& lists, Corner a, Corner b, Outline outline)
{
	// Equal x keeps a as the start.
	bool swap = a.x > b.x;
	Corner start{swap ? b.x : a.x, swap ? b.y : a.y};
	Corner end{swap ? a.x : b.x, swap ? a.y : b.y};

	int32 dx = end.x - start.x;
	int32 dy = end.y - start.y;
	int32 step = dy >= 0 ? 1 : -1;
	int32 ady = dy >= 0 ? dy : -dy;
	// The right list lies a fixed distance after the left one.
	int32* left = lists.left + (start.y - lists.minY);
	const ptrdiff_t toRight = lists.right - lists.left;

	if (ady == 0) {
		// A horizontal edge replaces the row's span, the edge's own ends
		// included; edges walked later may still widen it.
		left[0] = start.x;
		left[toRight] = end.x;
		return;
	}

	const uint64 perRow = kReciprocals.of[ady];
	const int32* stop = left + (ptrdiff_t)step * ady;
	if (dx >= ady) {
		// Shallow: each row from its first column to one before the next
		// row's, and the end's row on to the end.
		int32 row1 = dx - dx / 2 + ady - 1;
		int32 row1Column = divide_small(row1, ady);
		int32 whole = divide_small(dx, ady);
		int64 column35 = ((int64)(start.x + row1Column) << kReciprocalShift)
			+ (int64)((uint64)(row1 - row1Column * ady) * perRow);
		const int64 step35 = ((int64)whole << kReciprocalShift)
			+ (int64)((uint64)(dx - whole * ady) * perRow);
		int32 first = start.x;
		do {
			int32 next = (int32)(column35 >> kReciprocalShift);
			int32 l = left[0];
			int32 r = left[toRight];
			left[0] = first < l ? first : l;
			left[toRight] = next - 1 > r ? next - 1 : r;
			first = next;
			column35 += step35;
			left += step;
		} while (left != stop);
		int32 l = left[0];
		int32 r = left[toRight];
		left[0] = first < l ? first : l;
		left[toRight] = end.x > r ? end.x : r;
		return;
	}

	// Steep: one column per row, and the walk stops before the end's row.
	// Only the quadrilateral filler records the end point itself; in a
	// triangle a row through a corner can come out shorter for it.
	int64 column35 = ((int64)start.x << kReciprocalShift) + (int64)((uint64)(ady / 2) * perRow);
	const int64 step35 = (int64)((uint64)dx * perRow);
	do {
		int32 x = (int32)(column35 >> kReciprocalShift);
		int32 l = left[0];
		int32 r = left[toRight];
		left[0] = x < l ? x : l;
		left[toRight] = x > r ? x : r;
		column35 += step35;
		left += step;
	} while (left != stop);
	if (outline == Outline::kQuadrilateral) {
		int32 l = left[0];
		int32 r = left[toRight];
		left[0] = end.x < l ? end.x : l;
		left[toRight] = end.x > r ? end.x : r;
	}
}

bool usable(BPoint p)
{
	// The comparisons are false for NaN as well.
	return fabsf(p.x) <= T3d::kMaxCoordinate && fabsf(p.y) <= T3d::kMaxCoordinate;
}

} // namespace

void T3d::fill_triangle(BPoint p1, BPoint p2, BPoint p3, uint32 color)
{
	const BPoint corners[] = {p1, p2, p3};
	fill(corners, 3, color);
}

void T3d::fill_4(BPoint p1, BPoint p2, BPoint p3, BPoint p4, uint32 color)
{
	const BPoint corners[] = {p1, p2, p3, p4};
	fill(corners, 4, color);
}

void T3d::fill(const BPoint* points, int32 count, uint32 color)
{
	if (bitmap == nullptr || spans == nullptr)
		return;
	// Beyond these bounds a corner would not convert to an integer, or an
	// edge walk would take unbounded time.
	for (int32 i = 0; i < count; i++)
		if (!usable(points[i]))
			return;

	Outline outline = count == 3 ? Outline::kTriangle : Outline::kQuadrilateral;
	Corner corners[4] = {};
	for (int32 i = 0; i < count; i++)
		corners[i] = Corner{(int32)points[i].x, (int32)points[i].y};

	int32 minX = corners[0].x, maxX = corners[0].x;
	int32 minY = corners[0].y, maxY = corners[0].y;
	for (int32 i = 1; i < count; i++) {
		minX = corners[i].x < minX ? corners[i].x : minX;
		maxX = corners[i].x > maxX ? corners[i].x : maxX;
		minY = corners[i].y < minY ? corners[i].y : minY;
		maxY = corners[i].y > maxY ? corners[i].y : maxY;
	}

	if (outline == Outline::kTriangle) {
		if (minY > size_y - 1 || maxY < 0 || maxX < 0 || minX > size_x - 1)
			return;
	} else {
		// No test on x here, and one row more at the bottom: a quadrilateral
		// wholly beside the canvas is walked and then clipped away.
		if (minY > size_y || maxY < 0)
			return;
	}

	// Both span lists of a taller polygon would not fit into the buffer.
	int32 rows = maxY - minY + 1;
	if (rows > kMaxSpanRows)
		return;

	// Rows start empty: left beyond and right before every column. The
	// quadrilateral's 640 and -1 are that only for canvases up to 640
	// pixels wide, the widest that fill_4 serves.
	SpanLists lists{spans, spans + rows, minY};
	int32 emptyLeft = outline == Outline::kTriangle ? 128000 : 640;
	int32 emptyRight = outline == Outline::kTriangle ? -128000 : -1;
	if (rows <= kMaxSpanRows - 2) {
		// Four entries a store. The left list's last store may run into the
		// right list, which is set after it; the right list's may run up to
		// three entries past it, which the two entries to spare leave inside
		// the buffer.
		typedef int32 Entries __attribute__((vector_size(16)));
		const Entries leftEntries = {emptyLeft, emptyLeft, emptyLeft, emptyLeft};
		const Entries rightEntries = {emptyRight, emptyRight, emptyRight, emptyRight};
		for (int32 k = 0; k < rows; k += 4)
			memcpy(lists.left + k, &leftEntries, sizeof(leftEntries));
		for (int32 k = 0; k < rows; k += 4)
			memcpy(lists.right + k, &rightEntries, sizeof(rightEntries));
	} else {
		for (int32 k = 0; k < rows; k++) {
			lists.left[k] = emptyLeft;
			lists.right[k] = emptyRight;
		}
	}

	for (int32 i = 0; i < count; i++)
		walk_edge(lists, corners[i], corners[i + 1 < count ? i + 1 : 0], outline);

	// Rows outside the canvas are skipped, and so is a row whose left end
	// lies right of its right end once both are clipped to the canvas.
	int32 firstRow = minY < 0 ? 0 : minY;
	int32 lastRow = maxY > size_y - 1 ? size_y - 1 : maxY;
	int32 bytesPerRow = bitmap->BytesPerRow();
	char* bits = (char*)bitmap->Bits();
	char* row = bits + (size_t)firstRow * bytesPerRow;
	const int32 lastColumn = size_x - 1;
	const Block block = color_block(color);
	const int32 firstK = firstRow - minY;
	const int32 lastK = lastRow - minY;
	// Runs that start at least a block before the bitmap's end may have it
	// read and written back around them.
	const int32 blockRoom = bitmap->BitsLength() - 16;

	if (minX >= 0 && maxX <= lastColumn && lastRow * bytesPerRow + maxX <= blockRoom) {
		// Every edge stays between its corners, so a polygon within the
		// canvas's columns needs no clipping, and with a block of room after
		// its last row every short run may take the row writer. Rows that
		// no edge reached still hold left > right.
		const int32* left = lists.left + firstK;
		const int32* leftEnd = lists.left + lastK + 1;
		const ptrdiff_t toRight = lists.right - lists.left;
		for (; left != leftEnd; left++, row += bytesPerRow) {
			// One unsigned test sends empty rows (count <= 0) and long ones
			// to the slower writer, which skips the empty ones.
			int32 count = left[toRight] - left[0] + 1;
			if ((uint32)count - 1 < (uint32)kShortRowRun)
				write_row_run(row + left[0], count, block);
			else if (count > 0)
				write_run(row + left[0], count - 1, color);
		}
		return;
	}

	for (int32 k = firstK; k <= lastK; k++, row += bytesPerRow) {
		int32 left = lists.left[k] < 0 ? 0 : lists.left[k];
		int32 right = lists.right[k] > lastColumn ? lastColumn : lists.right[k];
		if (right < left)
			continue;
		int32 count = right - left + 1;
		if (count <= kShortRowRun && row - bits + left <= blockRoom)
			write_row_run(row + left, count, block);
		else
			write_run(row + left, count - 1, color);
	}
}
