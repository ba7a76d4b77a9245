// A view that draws an 8-bit bitmap of every palette index, 16 × 16, index
// y * 16 + x, at a place of its own, on black: for tests that read back
// the colour each index shows as.
//
// Thread rules: drawn on its window's thread; draws may be read from any.
#ifndef VISTREL_TESTS_PALETTE_VIEW_H
#define VISTREL_TESTS_PALETTE_VIEW_H

#include "Bitmap.h"
#include "View.h"

#include <atomic>

class PaletteView : public BView {
public:
	explicit PaletteView(BRect frame, BPoint at = B_ORIGIN);
	void Draw(BRect) override;

	std::atomic<int> draws{0};

private:
	BBitmap fBitmap;
	BPoint fAt;
};

#endif
