/*
 * Fills the bitmap once, at construction, so that Draw() only copies it out and then raises the
 * count that a test can look at.
 */
#include "PaletteView.h"

PaletteView::PaletteView(BRect frame, BPoint at)
	: BView(frame, "palette", B_FOLLOW_NONE, B_WILL_DRAW)
	, fBitmap(BRect(0, 0, 15, 15), B_COLOR_8_BIT)
	, fAt(at)
{
	uint8* bits = static_cast<uint8*>(fBitmap.Bits());
	for (int32 y = 0; y < 16; y++) {
		// A row is found through BytesPerRow(), since rows may be padded beyond their 16 pixels.
		for (int32 x = 0; x < 16; x++)
			bits[y * fBitmap.BytesPerRow() + x] = (uint8)(y * 16 + x);
	}
	SetViewColor(0, 0, 0);
}

void
PaletteView::Draw(BRect)
{
	DrawBitmap(&fBitmap, fAt);
	draws++;
}
