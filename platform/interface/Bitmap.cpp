#include "Bitmap.h"

#include <math.h>
#include <stdlib.h>

namespace {

// Bitmaps are limited so that BitsLength() always fits an int32.
constexpr double kMaxBitsLength = 0x7fffffff;

int32
bytes_per_pixel(color_space space)
{
	switch (space) {
		case B_COLOR_8_BIT:
		case B_GRAY8:
			return 1;
		case B_RGB32:
		case B_RGBA32:
			return 4;
		default:
			return 0;
	}
}

// Whole pixels spanned by an inclusive edge pair, or 0 when there are none
// or the float is not a usable number.
double
pixel_count(float from, float to)
{
	double count = floor((double)to - (double)from + 1.5);
	if (!(count >= 1) || count > kMaxBitsLength)
		return 0;
	return count;
}

} // namespace

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool needsContiguous)
	: fBounds(bounds)
	, fSpace(space)
{
	// Views are never drawn into a bitmap here, and every bitmap is one
	// block of memory, so both requests are met by the plain allocation.
	(void)acceptsViews;
	(void)needsContiguous;

	int32 pixelBytes = bytes_per_pixel(space);
	double width = pixel_count(bounds.left, bounds.right);
	double height = pixel_count(bounds.top, bounds.bottom);
	if (pixelBytes == 0 || width == 0 || height == 0) {
		fStatus = B_BAD_VALUE;
		return;
	}

	// Rows of one-byte pixels are padded to a multiple of 4 bytes, so that a
	// row starts on a word whenever the first one does.
	double rowBytes = width * pixelBytes;
	rowBytes = ceil(rowBytes / 4) * 4;
	if (rowBytes * height > kMaxBitsLength) {
		fStatus = B_NO_MEMORY;
		return;
	}
	fBytesPerRow = (int32)rowBytes;
	fHeight = (int32)height;

	fBits = (uint8*)calloc((size_t)fBytesPerRow * (size_t)fHeight, 1);
	if (fBits == nullptr) {
		fBytesPerRow = 0;
		fHeight = 0;
		fStatus = B_NO_MEMORY;
		return;
	}
	fStatus = B_OK;
}

BBitmap::~BBitmap()
{
	free(fBits);
}

status_t
BBitmap::InitCheck() const
{
	return fStatus;
}

void*
BBitmap::Bits() const
{
	return fBits;
}

int32
BBitmap::BytesPerRow() const
{
	return fBytesPerRow;
}

int32
BBitmap::BitsLength() const
{
	return fBytesPerRow * fHeight;
}

BRect
BBitmap::Bounds() const
{
	return fBounds;
}

color_space
BBitmap::ColorSpace() const
{
	return fSpace;
}
