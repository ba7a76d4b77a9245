#include "ShelfView.h"

namespace {

constexpr rgb_color kBackground = {200, 204, 210, 255};
constexpr rgb_color kHelpColor = {84, 88, 96, 255};
// The last help line's base line above the bottom edge, the distance
// between base lines, and the left margin.
constexpr float kHelpBaseline = 8;
constexpr float kHelpLineHeight = 16;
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
	float baseline = Bounds().bottom - kHelpBaseline - kHelpLineHeight;
	for (const char* line : kHelp) {
		DrawString(line, BPoint(kHelpMargin, baseline));
		baseline += kHelpLineHeight;
	}
}
