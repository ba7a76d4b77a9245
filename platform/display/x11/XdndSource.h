// The dragging side of the X11 back end: a drag of a flattened message out
// of one of the process's windows to whichever X client's window takes it.
//
// Start() is called by the window's thread while a button is held on the
// window: the window becomes the owner of the XdndSelection and grabs the
// pointer (with a drag cursor) and the keyboard; when the pointer cannot be
// had, the drag is called off at once, and nothing of it stays. From then
// on the display's event thread drives the drag with the window's pointer
// and key events (which then reach the window no more): once the pointer
// has gone past the threshold an outline of the dragged view follows it
// (XdndFeedback), and the top-level window under it that announces
// XdndAware, itself or through the window its XdndProxy names, is spoken
// to in XDND (Enter, Position, Leave, and Drop on the release when the
// target said it would accept; to the proxy, about the window under the
// pointer). Escape or a
// press of the secondary button calls the drag off: the target hears
// Leave, and the grabs, the outline, the selection and the offset property
// go, as after a release that drops nothing.
//
// The selection's data is given to the target that asks for it in the
// message's type, and the data is kept until the target says it has
// finished or another drag begins. Data larger than one request of the
// server goes in parts (the ICCCM's INCR): the target's property gets the
// size, and each part follows when the target has deleted the one before.
// A release anywhere else, over a window that does not accept, or before
// the threshold drops nothing and only ends the grabs.
//
// Thread rules: fMutex guards every field but the atoms. Start() runs on a
// window's thread with that window's lock held; HandleEvent() runs on the
// event thread, and WindowGone() on a window's thread before its server
// window goes; neither with the display's table of windows held, so that
// the walk for a target and the other questions to the server keep nobody
// from the table. Lock order: a window's lock, fMutex, Xlib's lock.
// Nothing here waits for a reply of another client.
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_XDND_SOURCE_H
#define VISTREL_XDND_SOURCE_H

#include "Point.h"
#include "XdndAtoms.h"
#include "XdndFeedback.h"

#include <array>
#include <mutex>
#include <vector>

class XdndSource {
public:
	XdndSource(Display* display, Window root, const XdndAtoms& atoms);

	// A drag from the source window; see DisplayBackEnd::StartDrag. The
	// dragged view is width × height pixels.
	status_t Start(Window source, const void* data, size_t size, BPoint offset, int32 width,
		int32 height);
	// True when the event belonged to the drag and was handled.
	bool HandleEvent(const XEvent& event);
	// The window is about to be destroyed; a drag from it ends.
	void WindowGone(Window window);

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

	// Data going to a requestor in parts.
	struct Transfer {
		Window requestor = None;
		Atom property = None;
		size_t sent = 0;
		// This client's event mask on the requestor's window before the
		// transfer added the property changes to it.
		long mask = 0;
	};

	// The handlers, one per type of event, called with fMutex held; each
	// is true when the event belonged to the drag.
	using Handler = bool (XdndSource::*)(const XEvent& event);
	static const std::array<Handler, LASTEvent> kHandlers;
	bool PointerMoved(const XEvent& event);
	bool ButtonPressed(const XEvent& event);
	bool KeyPressed(const XEvent& event);
	bool ButtonReleased(const XEvent& event);
	// The requestor of data in parts deleted the last part.
	bool PropertyChanged(const XEvent& event);
	// The target's XdndStatus or XdndFinished.
	bool ClientMessageCame(const XEvent& event);
	bool StatusCame(const XClientMessageEvent& message);
	bool FinishedCame(const XClientMessageEvent& message);
	bool SelectionRequested(const XEvent& event);
	bool SelectionCleared(const XEvent& event);
	// Held down, before the release.
	bool IsHeld() const;

	// Called with fMutex held.
	Window FindTarget(int x, int y, long* version, Window* speaker);
	// The window that speaks for the window in XDND: the one that its
	// XdndProxy names, when that one's own XdndProxy names itself (any
	// other is left over from a client that has gone); else the window.
	Window Speaker(Window window);
	bool IsAware(Window window, long* version);
	void SendToTarget(Atom type, long l1, long l2, long l3, long l4);
	void Track(int x, int y, Time time);
	void SendPosition(int x, int y, Time time);
	void Release(Time time);
	void Cancel(Time time);
	void EndGrabs(Time time);
	void AnswerSelectionRequest(const XSelectionRequestEvent& request);
	void SendPart();
	void EndTransfer();
	void End();

	Display* fDisplay;
	Window fRoot;
	const XdndAtoms& fAtoms;
	// The most that goes in one property change; larger data goes in parts.
	size_t fPartSize;

	std::mutex fMutex;
	XdndFeedback fFeedback;
	State fState = State::kIdle;
	Window fSource = None;
	std::vector<char> fData;
	BPoint fPressed;
	BPoint fOffset;
	int32 fWidth = 0;
	int32 fHeight = 0;
	bool fKeyboardGrabbed = false;
	Window fTarget = None;
	// Where the messages about fTarget go: fTarget or its proxy.
	Window fSpeaker = None;
	bool fAwaitingStatus = false;
	bool fAccepted = false;
	// A position to send once the target has answered the last one.
	bool fPositionPending = false;
	int fPendingX = 0;
	int fPendingY = 0;
	Time fPendingTime = CurrentTime;
	Time fReleaseTime = CurrentTime;
	Transfer fTransfer;
};

#endif
