#include "XdndSource.h"

#include "DragAndDrop.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>

namespace {

// How deep the search for an aware window goes below the root: window
// managers add a frame or two around a client's window.
constexpr int kMaxSearchDepth = 16;

constexpr unsigned int kAnyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask
	| Button5Mask;

// The server counts a request's length in words of this many bytes.
constexpr size_t kRequestWordSize = 4;
// What a request carries besides a property's data.
constexpr size_t kRequestOverhead = 1024;

long
pack_point(int x, int y)
{
	return (long)(((unsigned long)(x & 0xffff) << 16) | (unsigned long)(y & 0xffff));
}

} // namespace

XdndSource::XdndSource(Display* display, Window root, const XdndAtoms& atoms)
	: fDisplay(display)
	, fRoot(root)
	, fAtoms(atoms)
	, fFeedback(display, root)
{
	// A request of the server's holds this many words at most.
	long maxRequest = XExtendedMaxRequestSize(display);
	if (maxRequest == 0)
		maxRequest = XMaxRequestSize(display);
	fPartSize = (size_t)maxRequest * kRequestWordSize - kRequestOverhead;
}

status_t
XdndSource::Start(Window source, const void* data, size_t size, BPoint offset, int32 width,
	int32 height)
{
	if (source == None || data == nullptr || size == 0 || size > DragAndDrop::kMaxSize)
		return B_BAD_VALUE;

	std::lock_guard<std::mutex> locked(fMutex);
	if (fState != State::kIdle) {
		// A drag left unfinished (a target that never answered) gives way.
		if (fTarget != None && fState != State::kDropped)
			SendToTarget(fAtoms.leave, 0, 0, 0, 0);
		EndGrabs(CurrentTime);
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
	fOffset = offset;
	fWidth = width;
	fHeight = height;
	fState = State::kPressed;

	long offsetWords[2] = {(long)offset.x, (long)offset.y};
	XChangeProperty(fDisplay, source, fAtoms.dragOffset, XA_INTEGER, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(offsetWords), 2);
	XSetSelectionOwner(fDisplay, fAtoms.selection, source, CurrentTime);
	// The press's own grab becomes one that lasts until the release,
	// wherever the pointer goes; the keyboard's brings Escape here. A drag
	// that cannot have the pointer (another client holds it) could not
	// follow it: it is called off before it begins, and leaves nothing.
	if (XGrabPointer(fDisplay, source, False,
			ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync,
			None, fFeedback.DragCursor(), CurrentTime)
		!= GrabSuccess) {
		End();
		XFlush(fDisplay);
		return B_CANCELED;
	}
	fKeyboardGrabbed = XGrabKeyboard(fDisplay, source, False, GrabModeAsync, GrabModeAsync,
						   CurrentTime)
		== GrabSuccess;
	XFlush(fDisplay);
	return B_OK;
}

const std::array<XdndSource::Handler, LASTEvent> XdndSource::kHandlers = [] {
	std::array<Handler, LASTEvent> handlers{};
	handlers[MotionNotify] = &XdndSource::PointerMoved;
	handlers[ButtonPress] = &XdndSource::ButtonPressed;
	handlers[KeyPress] = &XdndSource::KeyPressed;
	handlers[ButtonRelease] = &XdndSource::ButtonReleased;
	handlers[PropertyNotify] = &XdndSource::PropertyChanged;
	handlers[ClientMessage] = &XdndSource::ClientMessageCame;
	handlers[SelectionRequest] = &XdndSource::SelectionRequested;
	handlers[SelectionClear] = &XdndSource::SelectionCleared;
	return handlers;
}();

bool
XdndSource::HandleEvent(const XEvent& event)
{
	Handler handler = event.type >= 0 && event.type < LASTEvent ? kHandlers[event.type] : nullptr;
	if (handler == nullptr)
		return false;
	std::lock_guard<std::mutex> locked(fMutex);
	return (this->*handler)(event);
}

bool
XdndSource::IsHeld() const
{
	return fState == State::kPressed || fState == State::kDragging;
}

bool
XdndSource::PointerMoved(const XEvent& event)
{
	const XMotionEvent& motion = event.xmotion;
	if (!IsHeld() || motion.window != fSource)
		return false;
	if (fState == State::kPressed) {
		if (!DragAndDrop::PastThreshold(fPressed, BPoint(motion.x_root, motion.y_root)))
			return true;
		fState = State::kDragging;
	}
	if (!fKeyboardGrabbed) {
		// Another client held the keyboard for a moment when the drag
		// began; Escape should work all the same.
		fKeyboardGrabbed = XGrabKeyboard(fDisplay, fSource, False, GrabModeAsync, GrabModeAsync,
							   CurrentTime)
			== GrabSuccess;
	}
	fFeedback.ShowOutline(motion.x_root - (int)fOffset.x, motion.y_root - (int)fOffset.y, fWidth,
		fHeight);
	Track(motion.x_root, motion.y_root, motion.time);
	XFlush(fDisplay);
	return true;
}

bool
XdndSource::ButtonPressed(const XEvent& event)
{
	const XButtonEvent& press = event.xbutton;
	if (!IsHeld() || press.window != fSource)
		return false;
	// The secondary button calls the drag off; others change nothing.
	if (press.button == Button3) {
		Cancel(press.time);
		XFlush(fDisplay);
	}
	return true;
}

bool
XdndSource::KeyPressed(const XEvent& event)
{
	XKeyEvent key = event.xkey;
	if (!IsHeld() || key.window != fSource)
		return false;
	if (XLookupKeysym(&key, 0) == XK_Escape) {
		Cancel(key.time);
		XFlush(fDisplay);
	}
	// Keys typed while dragging reach no window.
	return true;
}

bool
XdndSource::ButtonReleased(const XEvent& event)
{
	const XButtonEvent& release = event.xbutton;
	if (!IsHeld() || release.window != fSource)
		return false;
	EndGrabs(release.time);
	if (fState == State::kDragging)
		Track(release.x_root, release.y_root, release.time);
	Release(release.time);
	XFlush(fDisplay);
	return true;
}

bool
XdndSource::PropertyChanged(const XEvent& event)
{
	const XPropertyEvent& change = event.xproperty;
	if (fTransfer.requestor == None || change.window != fTransfer.requestor
		|| change.atom != fTransfer.property || change.state != PropertyDelete)
		return false;
	// The requestor took the last part: the next one, or the end.
	SendPart();
	XFlush(fDisplay);
	return true;
}

bool
XdndSource::ClientMessageCame(const XEvent& event)
{
	const XClientMessageEvent& message = event.xclient;
	if (message.window != fSource || fSource == None)
		return false;
	if (message.message_type == fAtoms.status)
		return StatusCame(message);
	if (message.message_type == fAtoms.finished)
		return FinishedCame(message);
	return false;
}

bool
XdndSource::StatusCame(const XClientMessageEvent& message)
{
	// A proxy may answer in its own name.
	Window from = (Window)message.data.l[0];
	if (fTarget == None || (from != fTarget && from != fSpeaker))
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

bool
XdndSource::FinishedCame(const XClientMessageEvent& message)
{
	Window from = (Window)message.data.l[0];
	if (fTarget != None && (from == fTarget || from == fSpeaker) && fState == State::kDropped)
		End();
	return true;
}

bool
XdndSource::SelectionRequested(const XEvent& event)
{
	if (event.xselectionrequest.selection != fAtoms.selection)
		return false;
	AnswerSelectionRequest(event.xselectionrequest);
	XFlush(fDisplay);
	return true;
}

bool
XdndSource::SelectionCleared(const XEvent& event)
{
	const XSelectionClearEvent& clear = event.xselectionclear;
	if (clear.selection != fAtoms.selection)
		return false;
	// Another drag took the selection: this one's data is no longer asked
	// for.
	if (fState == State::kDropped && clear.window == fSource)
		End();
	return true;
}

void
XdndSource::WindowGone(Window window)
{
	std::lock_guard<std::mutex> locked(fMutex);
	if (fState == State::kIdle || window != fSource)
		return;
	if (fTarget != None && fState != State::kDropped)
		SendToTarget(fAtoms.leave, 0, 0, 0, 0);
	EndGrabs(CurrentTime);
	End();
}

Window
XdndSource::FindTarget(int x, int y, long* version, Window* speaker)
{
	Window window = fRoot;
	for (int depth = 0; depth < kMaxSearchDepth; depth++) {
		Window child = None;
		int childX, childY;
		if (!XTranslateCoordinates(fDisplay, fRoot, window, x, y, &childX, &childY, &child))
			return None;
		if (child == fFeedback.OutlineWindow())
			child = None;
		if (child == None) {
			// Over the root itself: a desktop may take drops there
			// through a proxy of its own.
			if (window == fRoot && (*speaker = Speaker(fRoot)) != fRoot
				&& IsAware(*speaker, version))
				return fRoot;
			return None;
		}
		*speaker = Speaker(child);
		if (IsAware(*speaker, version))
			return child;
		// A window that says it speaks XDND, in a version too old, takes
		// nothing; so do the windows within it.
		std::vector<long> aware;
		if (XdndAtoms::ReadLongs(fDisplay, *speaker, fAtoms.aware, XA_ATOM, 1, &aware))
			return None;
		window = child;
	}
	return None;
}

Window
XdndSource::Speaker(Window window)
{
	std::vector<long> proxy, itself;
	if (!XdndAtoms::ReadLongs(fDisplay, window, fAtoms.proxy, XA_WINDOW, 1, &proxy)
		|| proxy.size() != 1 || proxy[0] == 0)
		return window;
	if (!XdndAtoms::ReadLongs(fDisplay, (Window)proxy[0], fAtoms.proxy, XA_WINDOW, 1, &itself)
		|| itself.size() != 1 || itself[0] != proxy[0])
		return window;
	return (Window)proxy[0];
}

bool
XdndSource::IsAware(Window window, long* version)
{
	std::vector<long> aware;
	if (!XdndAtoms::ReadLongs(fDisplay, window, fAtoms.aware, XA_ATOM, 1, &aware)
		|| aware.size() != 1 || aware[0] < XdndAtoms::kOldestVersion)
		return false;
	*version = std::min(aware[0], XdndAtoms::kVersion);
	return true;
}

void
XdndSource::SendToTarget(Atom type, long l1, long l2, long l3, long l4)
{
	XdndAtoms::SendVia(fDisplay, fSpeaker, fTarget, type, (long)fSource, l1, l2, l3, l4);
}

void
XdndSource::Track(int x, int y, Time time)
{
	long version = 0;
	Window speaker = None;
	Window target = FindTarget(x, y, &version, &speaker);
	if (target != fTarget || (target != None && speaker != fSpeaker)) {
		if (fTarget != None)
			SendToTarget(fAtoms.leave, 0, 0, 0, 0);
		fTarget = target;
		fSpeaker = target != None ? speaker : None;
		fAwaitingStatus = false;
		fAccepted = false;
		fPositionPending = false;
		if (target != None)
			SendToTarget(fAtoms.enter, version << 24, (long)fAtoms.messageType, None, None);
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
	SendToTarget(fAtoms.position, 0, pack_point(x, y), (long)time, (long)fAtoms.actionCopy);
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
		SendToTarget(fAtoms.leave, 0, 0, 0, 0);
		End();
		return;
	}
	SendToTarget(fAtoms.drop, 0, (long)time, 0, 0);
	fState = State::kDropped;
}

void
XdndSource::Cancel(Time time)
{
	if (fTarget != None)
		SendToTarget(fAtoms.leave, 0, 0, 0, 0);
	EndGrabs(time);
	End();
}

void
XdndSource::EndGrabs(Time time)
{
	XUngrabPointer(fDisplay, time);
	if (fKeyboardGrabbed)
		XUngrabKeyboard(fDisplay, time);
	fKeyboardGrabbed = false;
	fFeedback.Hide();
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
	if (ours && request.target == fAtoms.messageType && fData.size() <= fPartSize) {
		XChangeProperty(fDisplay, request.requestor, property, fAtoms.messageType, 8,
			PropModeReplace, reinterpret_cast<const unsigned char*>(fData.data()),
			(int)fData.size());
		reply.xselection.property = property;
	} else if (ours && request.target == fAtoms.messageType) {
		// In parts: the property says how much is coming, and each time the
		// requestor deletes it the next part takes its place.
		EndTransfer();
		XWindowAttributes attributes;
		if (XGetWindowAttributes(fDisplay, request.requestor, &attributes)) {
			fTransfer.requestor = request.requestor;
			fTransfer.property = property;
			fTransfer.mask = attributes.your_event_mask;
			XSelectInput(fDisplay, request.requestor, fTransfer.mask | PropertyChangeMask);
			long size = (long)fData.size();
			XChangeProperty(fDisplay, request.requestor, property, fAtoms.incr, 32,
				PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
			reply.xselection.property = property;
		}
	} else if (ours && request.target == fAtoms.targets) {
		Atom targets[] = {fAtoms.targets, fAtoms.messageType};
		XChangeProperty(fDisplay, request.requestor, property, XA_ATOM, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(targets), 2);
		reply.xselection.property = property;
	}
	XSendEvent(fDisplay, request.requestor, False, NoEventMask, &reply);
}

void
XdndSource::SendPart()
{
	size_t count = std::min(fPartSize, fData.size() - std::min(fTransfer.sent, fData.size()));
	// The last part is an empty one.
	XChangeProperty(fDisplay, fTransfer.requestor, fTransfer.property, fAtoms.messageType, 8,
		PropModeReplace, reinterpret_cast<const unsigned char*>(fData.data() + fTransfer.sent),
		(int)count);
	fTransfer.sent += count;
	if (count == 0)
		EndTransfer();
}

void
XdndSource::EndTransfer()
{
	if (fTransfer.requestor != None)
		XSelectInput(fDisplay, fTransfer.requestor, fTransfer.mask);
	fTransfer = Transfer();
}

void
XdndSource::End()
{
	EndTransfer();
	fFeedback.Hide();
	if (fSource != None) {
		// Nothing of the drag stays on the server: no offset, and no
		// selection that another client might still ask for.
		XDeleteProperty(fDisplay, fSource, fAtoms.dragOffset);
		if (XGetSelectionOwner(fDisplay, fAtoms.selection) == fSource)
			XSetSelectionOwner(fDisplay, fAtoms.selection, None, CurrentTime);
	}
	fState = State::kIdle;
	std::vector<char>().swap(fData);
	fSource = None;
	fTarget = None;
	fSpeaker = None;
	fAwaitingStatus = false;
	fAccepted = false;
	fPositionPending = false;
}
