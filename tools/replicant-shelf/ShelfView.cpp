#include "ShelfView.h"

#include "ShelfWindow.h"

#include <stdio.h>

#include <iterator>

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
	: BView(frame, "shelf", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
{
	SetViewColor(kBackground);
	SetLowColor(kBackground);
	SetHighColor(kHelpColor);
}

void
ShelfView::Draw(BRect)
{
	float baseline = Bounds().bottom - kHelpBaseline
		- kHelpLineHeight * (float)(std::size(kHelp) - 1);
	for (const char* line : kHelp) {
		char text[128];
		snprintf(text, sizeof(text), line, (int)ShelfWindow::kMaxEyes);
		DrawString(text, BPoint(kHelpMargin, baseline));
		baseline += kHelpLineHeight;
	}
}
