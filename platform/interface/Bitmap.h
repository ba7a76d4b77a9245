// An off-screen bitmap in memory: rows of pixels, the first row at Bits().
// A B_COLOR_8_BIT bitmap holds one palette index per pixel; its rows are the
// width rounded up to a multiple of 4 bytes (exactly the width when that is
// a multiple of 4). A new bitmap holds 0 in every byte. A bitmap that cannot
// be made reports it through InitCheck() and has no bits (Bits() is NULL,
// BytesPerRow() and BitsLength() are 0).
//
// Thread rules: none of its own; its owner decides who writes it.
#ifndef VISTREL_BITMAP_H
#define VISTREL_BITMAP_H

#include "GraphicsDefs.h"
#include "Rect.h"

class VISTREL_EXPORT BBitmap {
public:
	BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
		bool needsContiguous = false);
	virtual ~BBitmap();

	// B_OK, B_BAD_VALUE (empty bounds or an unknown colour space) or
	// B_NO_MEMORY.
	status_t InitCheck() const;
	void* Bits() const;
	int32 BytesPerRow() const;
	int32 BitsLength() const;
	BRect Bounds() const;
	color_space ColorSpace() const;

	BBitmap(const BBitmap&) = delete;
	BBitmap& operator=(const BBitmap&) = delete;

private:
	BRect fBounds;
	color_space fSpace;
	status_t fStatus = B_NO_INIT;
	int32 fBytesPerRow = 0;
	int32 fHeight = 0;
	uint8* fBits = nullptr;
};

#endif
