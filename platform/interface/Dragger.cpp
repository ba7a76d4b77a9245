#include "Dragger.h"

#include "ReplicantDrag.h"

BDragger::BDragger(BRect frame, BView* target, uint32 resizingMode, uint32 flags)
	: BView(frame, "_dragger_", resizingMode, flags)
	, fTarget(target)
{
	// The handle is drawn whole each time; nothing of the parent shows
	// through it.
	SetViewColor(B_TRANSPARENT_COLOR);
	// Marks in a mid grey stand out on a dark or a light low colour alike.
	SetHighColor(160, 160, 160);
}

BDragger::~BDragger() {}

BView*
BDragger::Target() const
{
	return fTarget;
}

void
BDragger::Draw(BRect)
{
	// A handle of diagonal ridges: every third diagonal in the high colour
	// on the low colour.
	BRect bounds = Bounds();
	rgb_color high = HighColor();
	SetHighColor(LowColor());
	FillRect(bounds);
	SetHighColor(high);
	int32 width = bounds.IntegerWidth();
	int32 height = bounds.IntegerHeight();
	for (int32 d = 1; d < width + height - 1; d += 3) {
		BPoint from(d < width ? d : width - 1, d < width ? 0 : d - width + 1);
		BPoint to(d < height ? 0 : d - height + 1, d < height ? d : height - 1);
		StrokeLine(from, to);
	}
}

void
BDragger::MouseDown(BPoint where)
{
	ReplicantDrag::MouseDown(this, where);
}
