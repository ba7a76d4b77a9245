#include "XdndTarget.h"

#include "DragAndDrop.h"
#include "WindowHost.h"

#include <X11/Xatom.h>

namespace {

// At most this many types are read from a source's XdndTypeList.
constexpr long kMaxTypes = 64;

} // namespace

XdndTarget::XdndTarget(Display* display, const XdndAtoms& atoms)
	:
	fDisplay(display),
	fAtoms(atoms)
{
}

void
XdndTarget::SetAware(Window window, bool aware)
{
	if (aware) {
		long version = XdndAtoms::kVersion;
		XChangeProperty(fDisplay, window, fAtoms.aware, XA_ATOM, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(&version), 1);
	} else {
		XDeleteProperty(fDisplay, window, fAtoms.aware);
	}
	XFlush(fDisplay);
}

bool
XdndTarget::HandleEvent(const XEvent& event, WindowHost* window, Window xWindow)
{
	if (event.type == SelectionNotify) {
		const XSelectionEvent& notify = event.xselection;
		if (!fFetching || notify.requestor != fWindow || notify.selection != fAtoms.selection)
			return false;
		bool delivered = false;
		if (notify.property != None) {
			Atom type = None;
			int format = 0;
			unsigned long count = 0, after = 0;
			unsigned char* value = nullptr;
			if (XGetWindowProperty(fDisplay, fWindow, notify.property, 0,
					(long)(DragAndDrop::kMaxSize / 4), True, AnyPropertyType, &type, &format,
					&count, &after, &value) == Success && value != nullptr) {
				if (type == fAtoms.messageType && format == 8 && after == 0 && count > 0)
					delivered = DragAndDrop::Deliver(window, value, count, fPoint, SourceOffset())
						== B_OK;
				XFree(value);
			}
		}
		Finish(delivered);
		XFlush(fDisplay);
		return true;
	}
	if (event.type != ClientMessage)
		return false;

	const XClientMessageEvent& message = event.xclient;
	Window source = (Window)message.data.l[0];
	if (message.message_type == fAtoms.enter) {
		Reset();
		fWindow = xWindow;
		fSource = source;
		fVersion = (message.data.l[1] >> 24) & 0xff;
		ReadTypes(message);
		return true;
	}
	if (message.message_type == fAtoms.position) {
		if (source != fSource || xWindow != fWindow)
			return true;
		unsigned long packed = (unsigned long)message.data.l[2];
		fPoint = BPoint((float)(int16)(packed >> 16 & 0xffff), (float)(int16)(packed & 0xffff));
		bool accept = Accepts(window);
		// Bit 1: send a position for every move, there is no rectangle
		// within which the answer stays the same.
		XdndAtoms::Send(fDisplay, fSource, fAtoms.status, (long)fWindow, (accept ? 1 : 0) | 2, 0,
			0, accept ? (long)fAtoms.actionCopy : (long)None);
		XFlush(fDisplay);
		return true;
	}
	if (message.message_type == fAtoms.leave) {
		if (source == fSource)
			Reset();
		return true;
	}
	if (message.message_type == fAtoms.drop) {
		if (source != fSource || xWindow != fWindow)
			return true;
		if (!Accepts(window)) {
			Finish(false);
			XFlush(fDisplay);
			return true;
		}
		Time time = fVersion >= 1 ? (Time)message.data.l[2] : CurrentTime;
		XDeleteProperty(fDisplay, fWindow, fAtoms.dropData);
		XConvertSelection(fDisplay, fAtoms.selection, fAtoms.messageType, fAtoms.dropData,
			fWindow, time);
		fFetching = true;
		XFlush(fDisplay);
		return true;
	}
	return false;
}

bool
XdndTarget::Accepts(WindowHost* window) const
{
	return fOffersType && window != nullptr && window->AcceptsDrops();
}

void
XdndTarget::ReadTypes(const XClientMessageEvent& enter)
{
	fOffersType = false;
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
}
