// The receiving side of the X11 back end's drag and drop: the process's
// windows that accept drops announce XdndAware (version 5), answer a
// drag's positions with whether they take it (only a drag that offers the
// message type, over a window whose AcceptsDrops() is true), and on the
// drop fetch the data through the XdndSelection (whole, or in parts by the
// ICCCM's INCR when the source sends it so) and hand it to the window
// (DragAndDrop::Deliver) with the drop point and the source's grab offset.
// Every drop is answered with XdndFinished, taken or not; data of more than
// DragAndDrop::kMaxSize is not taken.
//
// Thread rules: the display's event thread alone calls HandleEvent(), for
// events of the process's windows, without the display's table of windows;
// the state here is that thread's. It reaches a window's host only through
// the call it was made with, which holds the table while the host is used
// (to ask whether it takes drops, to deliver one), and asks the server what
// it needs (the source's types and offset, the dropped data) outside such a
// call. SetAware() is called by the thread that holds the window's lock.
#ifndef VISTREL_XDND_TARGET_H
#define VISTREL_XDND_TARGET_H

#include "Point.h"
#include "XdndAtoms.h"

#include <functional>
#include <vector>

class WindowHost;

class XdndTarget {
public:
	// Calls what with the host of the process's window of a server window,
	// while that host cannot go away; false (what not called) when the
	// server window is none of the process's.
	using HostCall = std::function<void(WindowHost* host)>;
	using HostAccess = std::function<bool(Window window, const HostCall& what)>;

	XdndTarget(Display* display, const XdndAtoms& atoms, HostAccess access);

	// Announces (or withdraws) the window's taking of drops.
	void SetAware(Window window, bool aware);
	// True when the event, for one of the process's windows, belonged to a
	// drag over it and was handled.
	bool HandleEvent(const XEvent& event);

private:
	// One for each message of a drag over a window: XdndEnter, XdndPosition,
	// XdndLeave and XdndDrop.
	bool MessageCame(const XClientMessageEvent& message);
	bool Entered(const XClientMessageEvent& enter, Window source);
	bool PositionCame(const XClientMessageEvent& position, Window source);
	bool Dropped(const XClientMessageEvent& drop, Window source);
	// The answer to the conversion of the selection asked for on the drop,
	// and a part of data that comes in parts.
	bool SelectionCame(const XSelectionEvent& notify);
	bool PropertyCame(const XPropertyEvent& event);
	// Whether the drag offers the message type and the window under it
	// takes drops.
	bool Accepts();
	// The selection's data, or its first part, has come in the property.
	bool Fetched(const XSelectionEvent& notify);
	// A part of the data has come: the rest waits for the next, an empty
	// one ends it.
	bool PartCame(const XPropertyEvent& event);
	void Deliver(const void* data, size_t size);
	void ReadTypes(const XClientMessageEvent& enter);
	void Finish(bool accepted);
	void Reset();
	BPoint SourceOffset();

	Display* fDisplay;
	const XdndAtoms& fAtoms;
	const HostAccess fAccess;

	// The drag over one of the process's windows.
	Window fWindow = None;
	Window fSource = None;
	long fVersion = 0;
	bool fOffersType = false;
	BPoint fPoint;
	// The drop waits for the data.
	bool fFetching = false;
	// The data comes in parts, gathered here.
	bool fInParts = false;
	std::vector<unsigned char> fParts;
};

#endif
