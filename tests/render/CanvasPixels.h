// Reading a canvas back in tests: the run of painted pixels in each row.
#ifndef VISTREL_TESTS_CANVAS_PIXELS_H
#define VISTREL_TESTS_CANVAS_PIXELS_H

#include <string>
#include <vector>

#include "t3d.h"

// One row's painted pixels: columns first to last, or none.
struct RowRun {
	int32 first = -1;
	int32 last = -1;

	bool operator==(const RowRun& o) const { return first == o.first && last == o.last; }
};

inline uint8
pixel_at(const T3d& canvas, int32 x, int32 y)
{
	const BBitmap* bitmap = canvas.Bitmap();
	return ((const uint8*)bitmap->Bits())[y * bitmap->BytesPerRow() + x];
}

// The painted (non-zero) columns of each row, as one run; a row whose
// painted pixels are not contiguous gives {-2, -2}.
inline std::vector<RowRun>
row_runs(const T3d& canvas)
{
	std::vector<RowRun> runs(canvas.SizeY());
	for (int32 y = 0; y < canvas.SizeY(); y++) {
		RowRun& run = runs[y];
		for (int32 x = 0; x < canvas.SizeX(); x++) {
			if (pixel_at(canvas, x, y) == 0)
				continue;
			if (run.first < 0)
				run.first = x;
			else if (run.last != x - 1)
				run = RowRun{-2, -2};
			if (run.first == -2)
				break;
			run.last = x;
		}
	}
	return runs;
}

inline int32
painted_count(const T3d& canvas)
{
	int32 count = 0;
	for (int32 y = 0; y < canvas.SizeY(); y++)
		for (int32 x = 0; x < canvas.SizeX(); x++)
			count += pixel_at(canvas, x, y) != 0;
	return count;
}

// The whole bitmap, row padding included, for exact comparisons.
inline std::string
bitmap_bytes(const T3d& canvas)
{
	const BBitmap* bitmap = canvas.Bitmap();
	return std::string((const char*)bitmap->Bits(), (size_t)bitmap->BitsLength());
}

#endif
