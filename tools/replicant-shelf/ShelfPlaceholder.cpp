/*
 * Draws a bordered grey box with two lines of text, sized by the frame read from a replicant's
 * archive without building that replicant.
 */
#include "ShelfPlaceholder.h"

#include "Message.h"
#include "ShelfWindow.h"

namespace {

constexpr rgb_color kBorder = {84, 88, 96, 255};
constexpr rgb_color kTextColor = {32, 34, 38, 255};
constexpr float kMargin = 6;
constexpr float kLineHeight = 14;

} // namespace

ShelfPlaceholder::ShelfPlaceholder(BRect frame)
	: BView(frame, "placeholder", B_FOLLOW_NONE, B_WILL_DRAW)
{
	SetViewColor(kColor);
	SetLowColor(kColor);
}

void
ShelfPlaceholder::Draw(BRect)
{
	SetHighColor(kBorder);
	StrokeRect(Bounds());
	SetHighColor(kTextColor);
	float baseline = kMargin + kLineHeight - 3;
	for (const char* line : kText) {
		DrawString(line, BPoint(kMargin, baseline));
		baseline += kLineHeight;
	}
}

BRect
ShelfPlaceholder::FrameOf(const BMessage& archive)
{
	BRect frame;
	// The archive comes from a drop or the store, so its frame must pass the window's own test
	// before it sizes a view.
	if (archive.FindRect("_frame", &frame) == B_OK && ShelfWindow::IsSaneFrame(frame))
		return frame;
	return kDefaultSize;
}
