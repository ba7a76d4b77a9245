#include "XdndSource.h"

#include "DragAndDrop.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace {

// How deep the search for an aware window goes below the root: window
// managers add a frame or two around a client's window.
constexpr int kMaxSearchDepth = 16;

constexpr unsigned int kAnyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask
	| Button5Mask;

long
pack_point(int x, int y)
{
	return (long)(((unsigned long)(x & 0xffff) << 16) | (unsigned long)(y & 0xffff));
}

} // namespace

XdndSource::XdndSource(Display* display, Window root, const XdndAtoms& atoms)
	:
	fDisplay(display),
	fRoot(root),
	fAtoms(atoms)
{
}

status_t
XdndSource::Start(Window source, const void* data, size_t size, BPoint offset)
{
	// The data goes to the target in one property change, which must fit
	// in one request of the server's.
	long maxRequest = XExtendedMaxRequestSize(fDisplay);
	if (maxRequest == 0)
		maxRequest = XMaxRequestSize(fDisplay);
	size_t limit = std::min<size_t>(DragAndDrop::kMaxSize, (size_t)maxRequest * 4 - 4096);
	if (source == None || data == nullptr || size == 0 || size > limit)
		return B_BAD_VALUE;

	std::lock_guard<std::mutex> locked(fMutex);
	if (fState != State::kIdle) {
		// A drag left unfinished (a target that never answered) gives way.
		if (fTarget != None && fState != State::kDropped)
			XdndAtoms::Send(fDisplay, fTarget, fAtoms.leave, (long)fSource, 0, 0, 0, 0);
		End();
	}

	Window rootReturn, child;
	int rootX = 0, rootY = 0, x, y;
	unsigned int mask = 0;
	if (!XQueryPointer(fDisplay, fRoot, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask)
		|| (mask & kAnyButton) == 0) {
		// Released already: the press was a click, and its release went to
		// the window as usual.
		return B_CANCELED;
	}
	fData.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
	fSource = source;
	fPressed = BPoint(rootX, rootY);
	fState = State::kPressed;

	long offsetWords[2] = {(long)offset.x, (long)offset.y};
	XChangeProperty(fDisplay, source, fAtoms.dragOffset, XA_INTEGER, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(offsetWords), 2);
	XSetSelectionOwner(fDisplay, fAtoms.selection, source, CurrentTime);
	// The press's own grab becomes one that lasts until the release,
	// wherever the pointer goes.
	XGrabPointer(fDisplay, source, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
		GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
	XFlush(fDisplay);
	return B_OK;
}

bool
XdndSource::IsDragging()
{
	std::lock_guard<std::mutex> locked(fMutex);
	return fState != State::kIdle;
}

bool
XdndSource::HandleEvent(const XEvent& event)
{
	std::lock_guard<std::mutex> locked(fMutex);
	bool held = fState == State::kPressed || fState == State::kDragging;
	switch (event.type) {
		case MotionNotify:
			if (!held || event.xmotion.window != fSource)
				return false;
			if (fState == State::kPressed) {
				if (!DragAndDrop::PastThreshold(fPressed,
						BPoint(event.xmotion.x_root, event.xmotion.y_root)))
					return true;
				fState = State::kDragging;
			}
			Track(event.xmotion.x_root, event.xmotion.y_root, event.xmotion.time);
			XFlush(fDisplay);
			return true;
		case ButtonPress:
			// Other buttons pressed during a drag change nothing.
			return held && event.xbutton.window == fSource;
		case ButtonRelease:
			if (!held || event.xbutton.window != fSource)
				return false;
			XUngrabPointer(fDisplay, event.xbutton.time);
			if (fState == State::kDragging)
				Track(event.xbutton.x_root, event.xbutton.y_root, event.xbutton.time);
			Release(event.xbutton.time);
			XFlush(fDisplay);
			return true;
		case ClientMessage: {
			const XClientMessageEvent& message = event.xclient;
			if (message.window != fSource || fSource == None)
				return false;
			if (message.message_type == fAtoms.status) {
				if ((Window)message.data.l[0] != fTarget)
					return true;
				fAwaitingStatus = false;
				fAccepted = (message.data.l[1] & 1) != 0;
				if (fState == State::kReleasedAwaitingStatus) {
					Release(fReleaseTime);
				} else if (fPositionPending) {
					fPositionPending = false;
					SendPosition(fPendingX, fPendingY, fPendingTime);
				}
				XFlush(fDisplay);
				return true;
			}
			if (message.message_type == fAtoms.finished) {
				if ((Window)message.data.l[0] == fTarget && fState == State::kDropped)
					End();
				return true;
			}
			return false;
		}
		case SelectionRequest:
			if (event.xselectionrequest.selection != fAtoms.selection)
				return false;
			AnswerSelectionRequest(event.xselectionrequest);
			XFlush(fDisplay);
			return true;
		case SelectionClear:
			if (event.xselectionclear.selection != fAtoms.selection)
				return false;
			// Another drag took the selection: this one's data is no longer
			// asked for.
			if (fState == State::kDropped && event.xselectionclear.window == fSource)
				End();
			return true;
		default:
			return false;
	}
}

void
XdndSource::WindowGone(Window window)
{
	std::lock_guard<std::mutex> locked(fMutex);
	if (fState == State::kIdle || window != fSource)
		return;
	if (fTarget != None && fState != State::kDropped)
		XdndAtoms::Send(fDisplay, fTarget, fAtoms.leave, (long)fSource, 0, 0, 0, 0);
	End();
}

Window
XdndSource::FindTarget(int x, int y, long* version)
{
	Window window = fRoot;
	for (int depth = 0; depth < kMaxSearchDepth; depth++) {
		Window child = None;
		int childX, childY;
		if (!XTranslateCoordinates(fDisplay, fRoot, window, x, y, &childX, &childY, &child)
			|| child == None)
			return None;
		std::vector<long> aware;
		if (XdndAtoms::ReadLongs(fDisplay, child, fAtoms.aware, XA_ATOM, 1, &aware)) {
			if (aware.size() == 1 && aware[0] >= XdndAtoms::kOldestVersion) {
				*version = std::min(aware[0], XdndAtoms::kVersion);
				return child;
			}
			return None;
		}
		window = child;
	}
	return None;
}

void
XdndSource::Track(int x, int y, Time time)
{
	long version = 0;
	Window target = FindTarget(x, y, &version);
	if (target != fTarget) {
		if (fTarget != None)
			XdndAtoms::Send(fDisplay, fTarget, fAtoms.leave, (long)fSource, 0, 0, 0, 0);
		fTarget = target;
		fTargetVersion = version;
		fAwaitingStatus = false;
		fAccepted = false;
		fPositionPending = false;
		if (target != None) {
			XdndAtoms::Send(fDisplay, target, fAtoms.enter, (long)fSource, version << 24,
				(long)fAtoms.messageType, None, None);
		}
	}
	if (fTarget == None)
		return;
	if (fAwaitingStatus) {
		// One position at a time: the latest is sent once the target has
		// answered.
		fPositionPending = true;
		fPendingX = x;
		fPendingY = y;
		fPendingTime = time;
		return;
	}
	SendPosition(x, y, time);
}

void
XdndSource::SendPosition(int x, int y, Time time)
{
	XdndAtoms::Send(fDisplay, fTarget, fAtoms.position, (long)fSource, 0, pack_point(x, y),
		(long)time, (long)fAtoms.actionCopy);
	fAwaitingStatus = true;
}

void
XdndSource::Release(Time time)
{
	if (fState == State::kPressed || fTarget == None) {
		End();
		return;
	}
	if (fAwaitingStatus) {
		fState = State::kReleasedAwaitingStatus;
		fReleaseTime = time;
		return;
	}
	if (!fAccepted) {
		XdndAtoms::Send(fDisplay, fTarget, fAtoms.leave, (long)fSource, 0, 0, 0, 0);
		End();
		return;
	}
	XdndAtoms::Send(fDisplay, fTarget, fAtoms.drop, (long)fSource, 0, (long)time, 0, 0);
	fState = State::kDropped;
}

void
XdndSource::AnswerSelectionRequest(const XSelectionRequestEvent& request)
{
	XEvent reply = {};
	reply.xselection.type = SelectionNotify;
	reply.xselection.display = fDisplay;
	reply.xselection.requestor = request.requestor;
	reply.xselection.selection = request.selection;
	reply.xselection.target = request.target;
	reply.xselection.time = request.time;
	// Older clients name no property; the target's name stands in for it.
	Atom property = request.property != None ? request.property : request.target;
	reply.xselection.property = None;
	bool ours = fState != State::kIdle && request.owner == fSource && !fData.empty();
	if (ours && request.target == fAtoms.messageType) {
		XChangeProperty(fDisplay, request.requestor, property, fAtoms.messageType, 8,
			PropModeReplace, reinterpret_cast<const unsigned char*>(fData.data()),
			(int)fData.size());
		reply.xselection.property = property;
	} else if (ours && request.target == fAtoms.targets) {
		Atom targets[] = {fAtoms.targets, fAtoms.messageType};
		XChangeProperty(fDisplay, request.requestor, property, XA_ATOM, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(targets), 2);
		reply.xselection.property = property;
	}
	XSendEvent(fDisplay, request.requestor, False, NoEventMask, &reply);
}

void
XdndSource::End()
{
	fState = State::kIdle;
	std::vector<char>().swap(fData);
	fSource = None;
	fTarget = None;
	fTargetVersion = 0;
	fAwaitingStatus = false;
	fAccepted = false;
	fPositionPending = false;
}
