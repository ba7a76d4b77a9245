/*
 * Interns the atoms of the drag-and-drop protocol and wraps the two Xlib calls used with them:
 * reading a property of 32-bit items and sending a client message. Intern() fills the members that
 * callers then pass to the static helpers. Send() is SendVia() with one window as both receiver
 * and subject.
 */
#include "XdndAtoms.h"

#include "DragAndDrop.h"

void
XdndAtoms::Intern(Display* display)
{
	// clang-format off
	const char* names[] = {
		"XdndAware", "XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus",
		"XdndLeave", "XdndDrop", "XdndFinished", "XdndTypeList", "XdndActionCopy",
		"TARGETS", "XdndProxy", "INCR", DragAndDrop::kMimeType, "_VISTREL_DRAG_OFFSET",
		"_VISTREL_DROP_DATA",
	};
	// clang-format on
	// clang-format off
	Atom* slots[] = {
		&aware, &selection, &enter, &position, &status, &leave, &drop, &finished, &typeList,
		&actionCopy, &targets, &proxy, &incr, &messageType, &dragOffset, &dropData,
	};
	// clang-format on
	constexpr int kCount = sizeof(names) / sizeof(names[0]);
	// Names and slots pair up by position; only their counts are compared here, so the order has
	// to be kept by hand.
	static_assert(kCount == sizeof(slots) / sizeof(slots[0]), "one slot per name");
	Atom atoms[kCount] = {};
	XInternAtoms(display, const_cast<char**>(names), kCount, False, atoms);
	for (int i = 0; i < kCount; i++)
		*slots[i] = atoms[i];
}

bool
XdndAtoms::ReadLongs(Display* display, Window window, Atom property, Atom type, long maxItems,
	std::vector<long>* items)
{
	Atom actualType = None;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* value = nullptr;
	items->clear();
	if (XGetWindowProperty(display, window, property, 0, maxItems, False, type, &actualType,
			&format, &count, &after, &value)
		!= Success)
		return false;
	// A missing property also returns Success, but with the type None, so the type test makes it
	// false. An empty property of the right type gives true with no items, so callers have to
	// check the size.
	bool found = value != nullptr && actualType == type && format == 32;
	if (found) {
		// Xlib hands 32-bit items over as longs.
		const long* words = reinterpret_cast<const long*>(value);
		items->assign(words, words + count);
	}
	if (value != nullptr)
		XFree(value);
	return found;
}

void
XdndAtoms::Send(Display* display, Window to, Atom type, long l0, long l1, long l2, long l3,
	long l4)
{
	SendVia(display, to, to, type, l0, l1, l2, l3, l4);
}

void
XdndAtoms::SendVia(Display* display, Window to, Window about, Atom type, long l0, long l1, long l2,
	long l3, long l4)
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.display = display;
	event.xclient.window = about;
	event.xclient.message_type = type;
	event.xclient.format = 32;
	event.xclient.data.l[0] = l0;
	event.xclient.data.l[1] = l1;
	event.xclient.data.l[2] = l2;
	event.xclient.data.l[3] = l3;
	event.xclient.data.l[4] = l4;
	// With no event mask, the server delivers to the client that created the receiving window. The
	// message is only queued; flushing is up to the caller.
	XSendEvent(display, to, False, NoEventMask, &event);
}
