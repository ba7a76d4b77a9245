#include "ShelfView.h"

namespace {

constexpr rgb_color kBackground = {200, 204, 210, 255};
constexpr rgb_color kHelpColor = {84, 88, 96, 255};
// The help's base line, above the bottom edge, and its left margin.
constexpr float kHelpBaseline = 8;
constexpr float kHelpMargin = 8;

} // namespace

ShelfView::ShelfView(BRect frame)
	:
	BView(frame, "shelf", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
{
	SetViewColor(kBackground);
	SetLowColor(kBackground);
	SetHighColor(kHelpColor);
}

void
ShelfView::Draw(BRect)
{
	DrawString(kHelp, BPoint(kHelpMargin, Bounds().bottom - kHelpBaseline));
}
