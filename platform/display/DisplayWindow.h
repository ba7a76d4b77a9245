// The display back end's side of one window: the server window (or its
// in-memory stand-in) that shows the window's pixels. It is made for the
// window's WindowHost and knows the window through that alone.
//
// Thread rules: made, changed and destroyed by a thread that holds the
// window's lock (or by the thread that built the window, before it was
// shown). The back end's own event thread never calls these; it reaches the
// window only through the host.
#ifndef VISTREL_DISPLAY_WINDOW_H
#define VISTREL_DISPLAY_WINDOW_H

#include "SupportDefs.h"

class DisplayWindow {
public:
	virtual ~DisplayWindow() = default;

	virtual void Show() = 0;
	virtual void Hide() = 0;
	// The content area's top-left corner on the screen.
	virtual void MoveTo(int32 x, int32 y) = 0;
	virtual void ResizeTo(int32 width, int32 height) = 0;
	virtual void SetTitle(const char* title) = 0;
	virtual void Activate() = 0;
	// Pushes the changed part of the back buffer to the screen.
	virtual void Flush() = 0;
	// Waits until the screen shows what was flushed.
	virtual void Sync() = 0;
	// Tells the window system whether drags may be dropped on the window.
	virtual void SetAcceptsDrops(bool) {}
};

#endif
