// The atoms of the drag-and-drop protocol between X clients (XDND, version
// 5) as the X11 back end speaks it, and a few of the back end's own: the
// data's type, the source window's property that holds the grab offset,
// and the target window's property that receives the data.
//
// Thread rules: filled once by the thread that opens the connection, then
// only read.
#ifndef VISTREL_XDND_ATOMS_H
#define VISTREL_XDND_ATOMS_H

#include <X11/Xlib.h>

#include <vector>

struct XdndAtoms {
	// The protocol version spoken, and the oldest one understood.
	static constexpr long kVersion = 5;
	static constexpr long kOldestVersion = 3;

	Atom aware = None;
	Atom selection = None;
	Atom enter = None;
	Atom position = None;
	Atom status = None;
	Atom leave = None;
	Atom drop = None;
	Atom finished = None;
	Atom typeList = None;
	Atom actionCopy = None;
	Atom targets = None;
	Atom proxy = None;
	// A selection's data that comes in parts.
	Atom incr = None;
	// DragAndDrop::kMimeType.
	Atom messageType = None;
	// On the source window: two 32-bit numbers, the grab's offset.
	Atom dragOffset = None;
	// On the target window: where the selection's data is put.
	Atom dropData = None;

	// One round trip.
	void Intern(Display* display);
	// A property of 32-bit items of the type (at most maxItems of them) into
	// *items; false when the window has none of that type and format.
	static bool ReadLongs(Display* display, Window window, Atom property, Atom type, long maxItems,
		std::vector<long>* items);
	// A client message of the protocol to a window; l0 is the sender.
	static void Send(Display* display, Window to, Atom type, long l0, long l1, long l2, long l3,
		long l4);
	// The same, about one window, to the window that speaks for it (its
	// XdndProxy).
	static void SendVia(Display* display, Window to, Window about, Atom type, long l0, long l1,
		long l2, long l3, long l4);
};

#endif
