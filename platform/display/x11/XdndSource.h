// The dragging side of the X11 back end: a drag of a flattened message out
// of one of the process's windows to whichever X client's window takes it.
//
// Start() is called by the window's thread while a button is held on the
// window: the window becomes the owner of the XdndSelection and grabs the
// pointer. From then on the display's event thread drives the drag with the
// window's pointer events (which then reach the window no more): once the
// pointer has gone past the threshold it looks for the top-level window
// under it that announces XdndAware, and speaks XDND to it (Enter, Position,
// Leave, and Drop on the release when the target said it would accept).
// The selection's data is given to the target that asks for it in the
// message's type, and the data is kept until the target says it has
// finished or another drag begins. A release anywhere else, over a window
// that does not accept, or before the threshold drops nothing and only
// ends the grab.
//
// FIXME: data larger than one request of the server (about 16 MB with
// BIG-REQUESTS, 256 KB without) would need the INCR transfer and is refused;
// a replicant's archive is a few hundred bytes. XdndProxy is not followed,
// and the pointer keeps its shape during a drag.
//
// Thread rules: fMutex guards every field but the atoms. Start() runs on a
// window's thread with that window's lock held; HandleEvent() and
// WindowGone() run on the event thread with the display's table of windows
// held (WindowGone also from a window's thread, before its server window
// goes). Lock order: a window's lock, the table, fMutex, Xlib's lock.
// Nothing here waits for a reply of another client.
#ifndef VISTREL_XDND_SOURCE_H
#define VISTREL_XDND_SOURCE_H

#include "Point.h"
#include "XdndAtoms.h"

#include <mutex>
#include <vector>

class XdndSource {
public:
	XdndSource(Display* display, Window root, const XdndAtoms& atoms);

	// A drag from the source window; see DisplayBackEnd::StartDrag.
	status_t Start(Window source, const void* data, size_t size, BPoint offset);
	// True when the event belonged to the drag and was handled.
	bool HandleEvent(const XEvent& event);
	// The window is about to be destroyed; a drag from it ends.
	void WindowGone(Window window);

	bool IsDragging();

private:
	enum class State {
		kIdle,
		// Held down, not yet past the threshold.
		kPressed,
		kDragging,
		// Released while the target's answer to a position was awaited.
		kReleasedAwaitingStatus,
		// Dropped; the data waits for the target to fetch it.
		kDropped,
	};

	// Called with fMutex held.
	Window FindTarget(int x, int y, long* version);
	void Track(int x, int y, Time time);
	void SendPosition(int x, int y, Time time);
	void Release(Time time);
	void AnswerSelectionRequest(const XSelectionRequestEvent& request);
	void End();

	Display* fDisplay;
	Window fRoot;
	const XdndAtoms& fAtoms;

	std::mutex fMutex;
	State fState = State::kIdle;
	Window fSource = None;
	std::vector<char> fData;
	BPoint fPressed;
	Window fTarget = None;
	long fTargetVersion = 0;
	bool fAwaitingStatus = false;
	bool fAccepted = false;
	// A position to send once the target has answered the last one.
	bool fPositionPending = false;
	int fPendingX = 0;
	int fPendingY = 0;
	Time fPendingTime = CurrentTime;
	Time fReleaseTime = CurrentTime;
};

#endif
