// An off-screen bitmap in memory.
//
// Thread rules: none of its own; its owner decides who writes it.
#ifndef VISTREL_BITMAP_H
#define VISTREL_BITMAP_H

#include "GraphicsDefs.h"
#include "Rect.h"

class BBitmap {
public:
	BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
		bool needsContiguous = false);
	virtual ~BBitmap();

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
	int32 fBytesPerRow = 0;
	uint8* fBits = nullptr;
};

#endif
