/*
 * Takes in drags from X clients as a small state machine that HandleEvent() drives with three
 * types of event. An enter message starts a drag and records its source, positions update the drop
 * point and are answered, and a drop asks for the selection. The data then comes through the
 * dropData property, whole or gathered in fParts, and ends in Deliver(). Finish() reports to the
 * source and Reset() clears the drag's fields, so a later message from that source matches no drag
 * until it enters again.
 */
#include "XdndTarget.h"

#include "DragAndDrop.h"
#include "WindowHost.h"

#include <utility>

#include <X11/Xatom.h>

namespace {

// At most this many types are read from a source's XdndTypeList.
constexpr long kMaxTypes = 64;

// A property of the window, deleted as it is read, and freed with this.
struct TakenProperty {
	Atom type = None;
	int format = 0;
	unsigned long count = 0;
	unsigned long after = 0;
	unsigned char* value = nullptr;

	// The server deletes the property only when the read reaches its end (after is 0); a longer
	// one stays in place. The length counts units of 4 bytes, whatever the format.
	TakenProperty(Display* display, Window window, Atom property, long longs)
	{
		if (XGetWindowProperty(display, window, property, 0, longs, True, AnyPropertyType, &type,
				&format, &count, &after, &value)
			!= Success)
			value = nullptr;
	}
	~TakenProperty()
	{
		if (value != nullptr)
			XFree(value);
	}
	// A copy would free the same value twice.
	TakenProperty(const TakenProperty&) = delete;
	TakenProperty& operator=(const TakenProperty&) = delete;
};

} // namespace

XdndTarget::XdndTarget(Display* display, const XdndAtoms& atoms, HostAccess access)
	: fDisplay(display)
	, fAtoms(atoms)
	, fAccess(std::move(access))
{
}

void
XdndTarget::SetAware(Window window, bool aware)
{
	if (aware) {
		// Xlib takes data of format 32 as an array of long, even where a long has 64 bits.
		long version = XdndAtoms::kVersion;
		XChangeProperty(fDisplay, window, fAtoms.aware, XA_ATOM, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(&version), 1);
	} else {
		XDeleteProperty(fDisplay, window, fAtoms.aware);
	}
	XFlush(fDisplay);
}

bool
XdndTarget::HandleEvent(const XEvent& event)
{
	switch (event.type) {
		case SelectionNotify:
			return SelectionCame(event.xselection);
		case PropertyNotify:
			return PropertyCame(event.xproperty);
		case ClientMessage:
			return MessageCame(event.xclient);
		default:
			return false;
	}
}

bool
XdndTarget::MessageCame(const XClientMessageEvent& message)
{
	Window source = (Window)message.data.l[0];
	if (message.message_type == fAtoms.enter)
		return Entered(message, source);
	if (message.message_type == fAtoms.position)
		return PositionCame(message, source);
	if (message.message_type == fAtoms.leave) {
		// A leave from any other source is consumed but does not disturb the current drag.
		if (source == fSource)
			Reset();
		return true;
	}
	if (message.message_type == fAtoms.drop)
		return Dropped(message, source);
	return false;
}

bool
XdndTarget::Entered(const XClientMessageEvent& enter, Window source)
{
	// Must come first, as it clears the fields set below; ReadTypes() in turn needs fSource.
	Reset();
	fWindow = enter.window;
	fSource = source;
	// The version is the top byte of 32 bits: 0x05000000 gives 5.
	fVersion = (enter.data.l[1] >> 24) & 0xff;
	ReadTypes(enter);
	return true;
}

bool
XdndTarget::PositionCame(const XClientMessageEvent& position, Window source)
{
	if (source != fSource || position.window != fWindow)
		return true;
	unsigned long packed = (unsigned long)position.data.l[2];
	// x is in the high 16 bits and y in the low ones, both signed: 0x0064fff6 is x 100, y -10.
	fPoint = BPoint((float)(int16)(packed >> 16 & 0xffff), (float)(int16)(packed & 0xffff));
	bool accept = Accepts();
	// Bit 1: send a position for every move, there is no rectangle within
	// which the answer stays the same.
	XdndAtoms::Send(fDisplay, fSource, fAtoms.status, (long)fWindow, (accept ? 1 : 0) | 2, 0, 0,
		accept ? (long)fAtoms.actionCopy : (long)None);
	XFlush(fDisplay);
	return true;
}

bool
XdndTarget::Dropped(const XClientMessageEvent& drop, Window source)
{
	if (source != fSource || drop.window != fWindow)
		return true;
	// Asked again, since the window's answer may have changed after the last position.
	if (!Accepts()) {
		Finish(false);
		XFlush(fDisplay);
		return true;
	}
	// Drops carry a timestamp only from version 1 of the protocol on.
	Time time = fVersion >= 1 ? (Time)drop.data.l[2] : CurrentTime;
	// Clears any leftover value, so that what is read later comes from this conversion.
	XDeleteProperty(fDisplay, fWindow, fAtoms.dropData);
	XConvertSelection(fDisplay, fAtoms.selection, fAtoms.messageType, fAtoms.dropData, fWindow,
		time);
	fFetching = true;
	XFlush(fDisplay);
	return true;
}

bool
XdndTarget::SelectionCame(const XSelectionEvent& notify)
{
	if (!fFetching || notify.requestor != fWindow || notify.selection != fAtoms.selection)
		return false;
	return Fetched(notify);
}

bool
XdndTarget::PropertyCame(const XPropertyEvent& event)
{
	// Reading a part deletes the property, which raises this event too, with PropertyDelete; only
	// a new value is a part.
	if (!fInParts || event.window != fWindow || event.atom != fAtoms.dropData
		|| event.state != PropertyNewValue)
		return false;
	return PartCame(event);
}

bool
XdndTarget::Fetched(const XSelectionEvent& notify)
{
	if (notify.property == None) {
		Finish(false);
		XFlush(fDisplay);
		return true;
	}
	TakenProperty taken(fDisplay, fWindow, notify.property, (long)(DragAndDrop::kMaxSize / 4));
	if (taken.value != nullptr && taken.type == fAtoms.incr && taken.format == 32
		&& taken.count == 1) {
		// Deleting the property (above) asked for the first part.
		long size = reinterpret_cast<const long*>(taken.value)[0];
		if (size < 0 || (unsigned long)size > DragAndDrop::kMaxSize) {
			Finish(false);
		} else {
			fInParts = true;
			fParts.clear();
			// The announced size only reserves memory; PartCame() holds the real total to the
			// limit.
			fParts.reserve((size_t)size);
		}
	} else if (taken.value != nullptr && taken.type == fAtoms.messageType && taken.format == 8
		&& taken.after == 0 && taken.count > 0) {
		Deliver(taken.value, taken.count);
	} else {
		Finish(false);
	}
	XFlush(fDisplay);
	return true;
}

bool
XdndTarget::PartCame(const XPropertyEvent& event)
{
	// Rounded up, and never 0: 10 bytes left give 3 units, and a full buffer still gives 1, to see
	// the empty last part. The sum below catches the few bytes too many this lets through.
	long room = (long)((DragAndDrop::kMaxSize - fParts.size()) / 4 + 1);
	TakenProperty taken(fDisplay, fWindow, event.atom, room);
	// Xlib allocates a byte even for an empty property, so the last part has a value too.
	bool good = taken.value != nullptr && taken.type == fAtoms.messageType && taken.format == 8
		&& taken.after == 0 && fParts.size() + taken.count <= DragAndDrop::kMaxSize;
	if (good && taken.count > 0)
		fParts.insert(fParts.end(), taken.value, taken.value + taken.count);
	if (!good)
		Finish(false);
	else if (taken.count == 0)
		Deliver(fParts.data(), fParts.size());
	XFlush(fDisplay);
	return true;
}

void
XdndTarget::Deliver(const void* data, size_t size)
{
	bool delivered = false;
	if (size > 0) {
		// The offset is the source's property: asked before the window's
		// host is reached.
		BPoint offset = SourceOffset();
		fAccess(fWindow, [&](WindowHost* window) {
			delivered = DragAndDrop::Deliver(window, data, size, fPoint, offset) == B_OK;
		});
	}
	// Comes last: data may point into fParts, which this frees.
	Finish(delivered);
}

bool
XdndTarget::Accepts()
{
	// Without the type there is no need to reach the host.
	if (!fOffersType)
		return false;
	bool accepts = false;
	fAccess(fWindow, [&](WindowHost* window) { accepts = window->AcceptsDrops(); });
	return accepts;
}

void
XdndTarget::ReadTypes(const XClientMessageEvent& enter)
{
	fOffersType = false;
	// Bit 0 clear means the types are in the message itself, in words 2 to 4.
	if ((enter.data.l[1] & 1) == 0) {
		for (int i = 2; i <= 4; i++) {
			if ((Atom)enter.data.l[i] == fAtoms.messageType)
				fOffersType = true;
		}
		return;
	}
	// More than three types: the list is on the source window.
	std::vector<long> types;
	XdndAtoms::ReadLongs(fDisplay, fSource, fAtoms.typeList, XA_ATOM, kMaxTypes, &types);
	for (long type : types) {
		if ((Atom)type == fAtoms.messageType)
			fOffersType = true;
	}
}

BPoint
XdndTarget::SourceOffset()
{
	std::vector<long> words;
	if (!XdndAtoms::ReadLongs(fDisplay, fSource, fAtoms.dragOffset, XA_INTEGER, 2, &words)
		|| words.size() != 2)
		return BPoint();
	return BPoint((float)(int32)words[0], (float)(int32)words[1]);
}

void
XdndTarget::Finish(bool accepted)
{
	// Sent before Reset(), which forgets both windows.
	if (fSource != None) {
		XdndAtoms::Send(fDisplay, fSource, fAtoms.finished, (long)fWindow, accepted ? 1 : 0,
			accepted ? (long)fAtoms.actionCopy : (long)None, 0, 0);
	}
	Reset();
}

void
XdndTarget::Reset()
{
	fWindow = None;
	fSource = None;
	fVersion = 0;
	fOffersType = false;
	fPoint = BPoint();
	fFetching = false;
	fInParts = false;
	// Swapping gives the memory back, where clear() would keep the capacity of a large drop.
	std::vector<unsigned char>().swap(fParts);
}
