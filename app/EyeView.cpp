#include "EyeView.h"

#include "Dragger.h"
#include "Message.h"
#include "Signature.h"
#include "TMy3d.h"

#include <math.h>

#include <new>

REGISTER_ARCHIVABLE_CLASS(EyeView);

namespace {

constexpr rgb_color kBlack = {0, 0, 0, 255};

// Columns of the grid: the square root truncated, except that two eyes
// stand side by side. A panel without eyes has no grid to speak of.
int32
grid_columns(int32 eyeCount)
{
	if (eyeCount < 1)
		return 1;
	if (eyeCount == 2)
		return 2;
	return (int32)sqrt((double)eyeCount);
}

// The eye count that an archive asks for, kept to what the panel can build.
int32
archived_eye_count(BMessage* archive)
{
	int32 count = EyeView::kDefaultEyes;
	if (archive != nullptr)
		archive->FindInt32("eyeNum", &count);
	if (count > EyeView::kMaxEyes)
		count = EyeView::kMaxEyes;
	return count;
}

}

EyeView::EyeView(BRect frame, int32 eyeCount)
	: BView(frame, "Vistrel", B_FOLLOW_NONE, B_WILL_DRAW | B_FRAME_EVENTS)
{
	InitFunc(eyeCount);
}

EyeView::EyeView(BMessage* archive)
	: BView(archive)
{
	// The eyes and the dragger are made here, not read from the archive:
	// they are reserved first, each eye with its watcher thread, and a
	// panel without room for them builds none.
	int32 eyeCount = archived_eye_count(archive);
	int32 reserved = eyeCount > 0 ? eyeCount : 0;
	if (!instantiation_reserve(reserved + 1, reserved))
		eyeCount = 0;
	InitFunc(eyeCount);
}

EyeView::~EyeView() {}

void
EyeView::InitFunc(int32 eyeCount)
{
	fEyeNum = eyeCount;

	BRect eyeRect(0, 0, kEyeSize - 1, kEyeSize - 1);
	int32 columns = grid_columns(eyeCount);
	for (int32 i = 0; i < eyeCount; i++) {
		TMy3d* eye = new (std::nothrow) TMy3d(eyeRect, B_FOLLOW_ALL_SIDES, kEyeSize, kEyeSize);
		if (eye == nullptr)
			break;
		AddChild(eye);
		eyeRect.OffsetBy(kEyePitch, 0);
		if ((i + 1) % columns == 0)
			eyeRect.OffsetTo(0, kEyePitch * ((i + 1) / columns));
		if (i == 0)
			eye->MainView();
	}

	BRect bounds = Bounds();
	BRect draggerRect(bounds.right - kDraggerExtent, bounds.bottom - kDraggerExtent, bounds.right,
		bounds.bottom);
	fDragger = new (std::nothrow) BDragger(draggerRect, this, B_FOLLOW_NONE, B_WILL_DRAW);
	SetViewColor(kBlack);
	if (fDragger != nullptr) {
		fDragger->SetLowColor(kBlack);
		AddChild(fDragger);
	}
}

status_t
EyeView::Archive(BMessage* archive, bool deep) const
{
	(void)deep;
	if (archive == nullptr)
		return B_BAD_VALUE;
	// The eyes and the dragger are made anew from the count, so the
	// children are never archived.
	BView::Archive(archive, false);
	archive->AddInt32("eyeNum", fEyeNum);
	archive->AddString("class", "EyeView");
	archive->AddString("add_on", kAppSignature);
	return B_OK;
}

BArchivable*
EyeView::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "EyeView"))
		return nullptr;
	return new (std::nothrow) EyeView(archive);
}

void
EyeView::MessageReceived(BMessage* message)
{
	// The about box belongs to no eye in particular, so a panel without
	// eyes opens it too.
	if (message->what == B_ABOUT_REQUESTED)
		TMy3d::AboutRequested();
}
