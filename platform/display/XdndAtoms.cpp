/*
 * Fetches the X atoms for drag and drop in one request and sends the protocol's client messages.
 * Intern() must run before the atom fields are used.
 */
#include "XdndAtoms.h"

#include "DragAndDrop.h"

void
XdndAtoms::Intern(XDisplay* display)
{
	// The two arrays run in parallel: the atom of names[i] lands in *slots[i]. A new atom needs
	// the same position in both, as the assertion compares only their lengths.
	const char* names[] = {
		"XdndAware", "XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus",
		"XdndLeave", "XdndDrop", "XdndFinished", "XdndTypeList", "XdndActionCopy",
		"TARGETS", DragAndDrop::kMimeType, "_VISTREL_DRAG_OFFSET", "_VISTREL_DROP_DATA",
	};
	Atom* slots[] = {
		&aware, &selection, &enter, &position, &status, &leave, &drop, &finished, &typeList,
		&actionCopy, &targets, &messageType, &dragOffset, &dropData,
	};
	constexpr int kCount = sizeof(names) / sizeof(names[0]);
	static_assert(kCount == sizeof(slots) / sizeof(slots[0]), "one slot per name");
	Atom atoms[kCount] = {};
	XInternAtoms(display, const_cast<char**>(names), kCount, False, atoms);
	for (int i = 0; i < kCount; i++)
		*slots[i] = atoms[i];
}

void
XdndAtoms::Send(XDisplay* display, Window to, Atom type, long l0, long l1, long l2, long l3,
	long l4)
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.display = display;
	event.xclient.window = to;
	event.xclient.message_type = type;
	// Format 32 makes Xlib read the data as five longs, even where a long has 64 bits.
	event.xclient.format = 32;
	event.xclient.data.l[0] = l0;
	event.xclient.data.l[1] = l1;
	event.xclient.data.l[2] = l2;
	event.xclient.data.l[3] = l3;
	event.xclient.data.l[4] = l4;
	// With an empty event mask the event goes to the client that created the window.
	XSendEvent(display, to, False, NoEventMask, &event);
}
