#include "SmartSingleWindow.h"

#include "Application.h"
#include "Message.h"
#include "TBoundedSave.h"
#include "TPrefSet.h"
#include "TSavedFrame.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// How long a close waits for the settings to be saved; another process may
// hold their file.
constexpr bigtime_t kSaveBound = 10000000;

// The saved frame is a BRect, four floats.
constexpr ssize_t kFrameSize = sizeof(BRect);
static_assert(kFrameSize == 16, "a saved frame is four 32-bit floats");

}

SmartSingleWindow::SmartSingleWindow(BRect frame, const char* title, window_type type,
	uint32 flags, uint32 workspace)
	: BWindow(frame, title, type, flags, workspace)
{
	if (title != nullptr) {
		strncpy(fTitle, title, kTitleSize - 1);
		fTitle[kTitleSize - 1] = '\0';
	}
	RestoreFrame();
}

SmartSingleWindow::~SmartSingleWindow() {}

void
SmartSingleWindow::RestoreFrame()
{
	BRect saved(0, 0, -1, -1);
	ssize_t size = 0;
	type_code type = 0x20202020;
	const void* data = nullptr;
	if (gSettings.fSet == nullptr)
		return;
	if (PREFGetData(gSettings.fSet, fTitle, &data, &size, &type) != B_OK)
		return;
	if (type != B_RECT_TYPE || data == nullptr || size <= 0)
		return;
	// Only the bytes present replace the start values; more than a BRect
	// holds is never read.
	memcpy(&saved, data, size < kFrameSize ? (size_t)size : (size_t)kFrameSize);
	// A position that leaves a part of the window on a monitor is applied,
	// rounded to a pixel; one that the display cannot hold, or that shows
	// nothing of the window, leaves the window where it was built.
	BPoint place;
	if (TSavedFrame::Place(saved, Frame(), &place))
		MoveTo(place);
}

void
SmartSingleWindow::StoreFrame()
{
	// The window's thread already holds the lock; this takes it once more
	// so that the frame is read under it whoever calls.
	bool locked = Lock();
	// Kept in screen pixels, whatever the display's scale.
	BRect frame = TSavedFrame::InPixels(Frame());
	// The window leaves the screen before anything waits, but after its
	// frame is read: a window manager may move what it unframes.
	Hide();
	std::string why;
	if (gSettings.fSet == nullptr
		|| PREFSetData(gSettings.fSet, fTitle, &frame, kFrameSize, B_RECT_TYPE) != B_OK) {
		puts("Cannot set frame");
	} else {
		status_t status = TBoundedSave::Save(gSettings, kSaveBound, &why);
		if (status == B_TIMED_OUT)
			printf("The window's place was not saved: %s.\n", why.c_str());
		else if (status != B_OK)
			puts("Cannot save settings");
	}
	fflush(stdout);
	if (locked)
		Unlock();
}

bool
SmartSingleWindow::QuitRequested()
{
	StoreFrame();
	if (be_app != nullptr)
		be_app->PostMessage(B_QUIT_REQUESTED);
	return true;
}
