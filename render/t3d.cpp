#include "t3d.h"

#include <math.h>
#include <new>
#include <stdlib.h>
#include <string.h>

#include "Message.h"

namespace {

// Word and half-word stores at any address; the index is in every byte.
inline void store_word(char* p, uint32 color)
{
	memcpy(p, &color, 4);
}

inline void store_half(char* p, uint32 color)
{
	uint16 half = (uint16)color;
	memcpy(p, &half, 2);
}

// The run writer, kept inline so that the fillers' row loop pays no call per
// row. Every store lies inside the run, and every byte of a store holds the
// index, so stores that overlap write the same pixels again and the result
// is exactly last + 1 pixels. Overlapping stores in place of byte loops keep
// the branches per run few: the run lengths are irregular, and mispredicted
// branches, not stores, are what a run costs.
inline void write_run(char* start, int32 last, uint32 color)
{
	if (last < 0)
		return;
	int32 count = last + 1;
	if (last > 7) {
		// The bytes up to the first word boundary (and a few beyond), then
		// aligned words while more than four pixels remain, then the last
		// four pixels, which take in the one to four left over.
		char* end = start + count;
		store_word(start, color);
		char* word = start + (-(uintptr_t)start & 3);
		while (end - word > 4) {
			store_word(word, color);
			word += 4;
		}
		store_word(end - 4, color);
	} else if (count >= 4) {
		store_word(start, color);
		store_word(start + count - 4, color);
	} else if (count >= 2) {
		store_half(start, color);
		store_half(start + count - 2, color);
	} else {
		*start = (char)color;
	}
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
	if (archive != nullptr && archive->FindRect("bounds", &archivedBounds) == B_OK)
		ResizeTo(archivedBounds.right - archivedBounds.left,
			archivedBounds.bottom - archivedBounds.top);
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

	void record(int32 x, int32 y) { record_run(x, x, y); }

	// Records the columns from first to last (first <= last) of one row:
	// only the run's ends can change the row's extremes.
	void record_run(int32 first, int32 last, int32 y)
	{
		int32 k = y - minY;
		int32 l = left[k];
		int32 r = right[k];
		left[k] = first < l ? first : l;
		right[k] = last > r ? last : r;
	}
};

// Walks one edge with an integer error term, always toward larger x, and
// records the columns it reaches in each row.
void walk_edge(SpanLists& lists, Corner a, Corner b, Outline outline)
{
	// Equal x keeps a as the start.
	bool swap = a.x > b.x;
	Corner start{swap ? b.x : a.x, swap ? b.y : a.y};
	Corner end{swap ? a.x : b.x, swap ? a.y : b.y};

	int32 dx = end.x - start.x;
	int32 dy = end.y - start.y;
	int32 step = dy >= 0 ? 1 : -1;
	int32 ady = dy >= 0 ? dy : -dy;

	if (ady == 0) {
		// A horizontal edge replaces the row's span, the edge's own ends
		// included; edges walked later may still widen it.
		lists.left[start.y - lists.minY] = start.x;
		lists.right[start.y - lists.minY] = end.x;
		return;
	}

	if (dx >= ady) {
		// A shallow walk reaches every column from the start to the end and
		// ends in the end's row, so it records both ends itself. The run of
		// columns in one row is recorded by its ends when the walk leaves
		// the row.
		int32 err = dx / 2;
		int32 y = start.y;
		int32 runStart = start.x;
		for (int32 x = start.x; x <= end.x; x++) {
			if (err >= dx) {
				err -= dx;
				lists.record_run(runStart, x - 1, y);
				y += step;
				runStart = x;
			}
			err += ady;
		}
		lists.record_run(runStart, end.x, y);
		return;
	}

	// A steep walk records the start first and stops before the end's row.
	// Only the quadrilateral filler records the end point itself; in a
	// triangle a row through a corner can come out shorter for it.
	if (outline == Outline::kQuadrilateral)
		lists.record(end.x, end.y);
	int32 err = ady / 2;
	int32 x = start.x;
	int32 y = start.y;
	do {
		// A carry moves one column right; computed without a branch, as
		// its pattern is irregular.
		int32 carry = -(int32)(err >= ady);
		err -= ady & carry;
		x -= carry;
		lists.record(x, y);
		err += dx;
		y += step;
	} while (y != end.y);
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
	for (int32 k = 0; k < rows; k++) {
		lists.left[k] = emptyLeft;
		lists.right[k] = emptyRight;
	}

	for (int32 i = 0; i < count; i++)
		walk_edge(lists, corners[i], corners[i + 1 < count ? i + 1 : 0], outline);

	// Rows outside the canvas are skipped, and so is a row whose left end
	// lies right of its right end once both are clipped to the canvas.
	int32 firstRow = minY < 0 ? 0 : minY;
	int32 lastRow = maxY > size_y - 1 ? size_y - 1 : maxY;
	int32 bytesPerRow = bitmap->BytesPerRow();
	char* row = (char*)bitmap->Bits() + (size_t)firstRow * bytesPerRow;
	const int32 lastColumn = size_x - 1;
	for (int32 k = firstRow - minY; k <= lastRow - minY; k++, row += bytesPerRow) {
		int32 left = lists.left[k] < 0 ? 0 : lists.left[k];
		int32 right = lists.right[k] > lastColumn ? lastColumn : lists.right[k];
		if (right >= left)
			write_run(row + left, right - left, color);
	}
}
