/*
 * The panel is added before Show() starts the window's thread.
 */
#include "TMainWindow.h"

#include "EyeView.h"

#include <new>

TMainWindow::TMainWindow(BRect frame, int32 eyeCount, const char* title, window_type type,
	int32 flags)
	: SmartSingleWindow(frame, title, type, (uint32)flags, B_CURRENT_WORKSPACE)
{
	BRect panelFrame = frame;
	// Children use the window's own coordinates: (100, 100, 305, 206) becomes (0, 0, 205, 106).
	panelFrame.OffsetTo(B_ORIGIN);
	fPanel = new (std::nothrow) EyeView(panelFrame, eyeCount);
	if (fPanel != nullptr)
		AddChild(fPanel);
	Show();
}

TMainWindow::~TMainWindow() {}
