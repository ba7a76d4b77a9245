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
// Thread rules: the display's event thread alone calls HandleEvent(), with
// the display's table of windows held, so the window host it is given stays
// valid for the call; the state here is that thread's. SetAware() is called
// by the thread that holds the window's lock.
#ifndef VISTREL_XDND_TARGET_H
#define VISTREL_XDND_TARGET_H

#include "Point.h"
#include "XdndAtoms.h"

#include <vector>

class WindowHost;

class XdndTarget {
public:
	XdndTarget(Display* display, const XdndAtoms& atoms);

	// Announces (or withdraws) the window's taking of drops.
	void SetAware(Window window, bool aware);
	// True when the event belonged to a drag over the window and was
	// handled. window is the process's window of that server window.
	bool HandleEvent(const XEvent& event, WindowHost* window, Window xWindow);

private:
	bool Accepts(WindowHost* window) const;
	// The selection's data, or its first part, has come in the property.
	bool Fetched(const XSelectionEvent& notify, WindowHost* window);
	// A part of the data has come: the rest waits for the next, an empty
	// one ends it.
	bool PartCame(const XPropertyEvent& event, WindowHost* window);
	void Deliver(WindowHost* window, const void* data, size_t size);
	void ReadTypes(const XClientMessageEvent& enter);
	void Finish(bool accepted);
	void Reset();
	BPoint SourceOffset();

	Display* fDisplay;
	const XdndAtoms& fAtoms;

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
