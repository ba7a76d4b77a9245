#include "X11Surface.h"

#include "ShmImageRing.h"
#include "X11Connection.h"
#include "XdndTarget.h"

#include <stdlib.h>

#include <algorithm>

namespace {

// Two presses closer than this count as a double click.
constexpr Time kDoubleClickTime = 400;

} // namespace

X11Surface::X11Surface(X11Connection* connection, WindowHost* host)
	: fConnection(connection)
	, fHost(host)
	, fLook(host->WindowLook())
{
	Display* d = connection->XDisplay();
	BRect frame = host->Frame();
	int32 width = frame.IntegerWidth();
	int32 height = frame.IntegerHeight();
	XSetWindowAttributes attributes = {};
	// No background: the server leaves exposed parts alone and this code
	// repaints them from the back buffer, so nothing flickers.
	attributes.background_pixmap = None;
	attributes.bit_gravity = NorthWestGravity;
	attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask
		| KeyPressMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
	// A visual other than the root's needs a colour map of its kind and a
	// border pixel of its own, or the server refuses the window.
	attributes.colormap = connection->Pixels().ColorMap();
	attributes.border_pixel = 0;
	fXWindow = XCreateWindow(d, connection->Root(), (int)frame.left, (int)frame.top, width, height,
		0, connection->Depth(), InputOutput, connection->XVisual(),
		CWBackPixmap | CWBitGravity | CWEventMask | CWColormap | CWBorderPixel, &attributes);
	if (fXWindow == 0)
		return;
	fGC = XCreateGC(d, fXWindow, 0, nullptr);
	if (connection->ShmUsable())
		fShm = std::make_unique<ShmImageRing>(d, connection->XVisual(), connection->Depth(),
			connection->ShmUsable());

	Atom protocols[] = {connection->WmDeleteWindow()};
	XSetWMProtocols(d, fXWindow, protocols, 1);
	DisplayWindow* owner = host->TransientFor();
	fOwner = owner != nullptr ? static_cast<X11Surface*>(owner)->XWindow() : None;
	fAskedX = (int32)frame.left;
	fAskedY = (int32)frame.top;
	fSettledX = (int)frame.left;
	fSettledY = (int)frame.top;
	connection->Hints().Describe(fXWindow, fLook, fOwner, frame, host->Title());
	connection->AddSurface(fXWindow, this);
	XFlush(d);
}

X11Surface::~X11Surface()
{
	if (fXWindow == 0)
		return;
	fConnection->RemoveSurface(fXWindow);
	// The event thread cannot reach the surface any more, and the window's
	// thread is the caller: nothing else puts through the ring.
	fShm.reset();
	XFreeGC(fConnection->XDisplay(), fGC);
	XDestroyWindow(fConnection->XDisplay(), fXWindow);
	XFlush(fConnection->XDisplay());
}

void
X11Surface::PaintBeyond(const WindowHost::Pixels& pixels, const IntRect& area)
{
	IntRect inside = area.Intersect(pixels.Bounds());
	if (inside == area)
		return;
	Display* d = fConnection->XDisplay();
	XSetForeground(d, fGC, fConnection->Pixels().Pixel(fHost->Background()));
	// What lies right of the pixels, then what lies below them.
	if (area.right >= pixels.width) {
		int32 left = std::max(area.left, pixels.width);
		XFillRectangle(d, fXWindow, fGC, left, area.top, area.right - left + 1, area.Height());
	}
	if (area.bottom >= pixels.height) {
		int32 top = std::max(area.top, pixels.height);
		int32 right = std::min(area.right, pixels.width - 1);
		if (right >= area.left)
			XFillRectangle(d, fXWindow, fGC, area.left, top, right - area.left + 1,
				area.bottom - top + 1);
	}
}

int32
X11Surface::CountClick(unsigned int button, Time time)
{
	if (button == fLastPressButton && time - fLastPressTime < kDoubleClickTime)
		fClicks++;
	else
		fClicks = 1;
	fLastPressButton = button;
	fLastPressTime = time;
	return fClicks;
}

void
X11Surface::Resized(int width, int height)
{
	BRect frame = fHost->Frame();
	int wantedWidth = frame.IntegerWidth();
	int wantedHeight = frame.IntegerHeight();
	if (width == wantedWidth && height == wantedHeight) {
		fRefusedWidth = fRefusedHeight = 0;
		return;
	}
	if (fLook.resizable) {
		// The window takes the size on its own thread; until then what lies
		// beyond its pixels shows its background.
		fHost->Resized(width, height);
		return;
	}
	if (width == fRefusedWidth && height == fRefusedHeight)
		return;
	// Someone else (a window manager's maximise, another client) gave the
	// window a size it does not take: ask for its own back, once for each
	// size given. Until then the part beyond its pixels shows its
	// background.
	fRefusedWidth = width;
	fRefusedHeight = height;
	Display* d = fConnection->XDisplay();
	fConnection->Hints().LeaveSizingStates(fXWindow, fConnection->Root());
	fConnection->Hints().SetSizeHints(fXWindow, frame, true);
	XResizeWindow(d, fXWindow, wantedWidth, wantedHeight);
	XFlush(d);
}

void
X11Surface::Placed(int x, int y, int width, int height)
{
	// A place given with a size the window does not take is a manager's
	// maximising (the state may come after it), not one to go back to.
	BRect frame = fHost->Frame();
	if (fSizing
		|| (!fLook.resizable
			&& (width != frame.IntegerWidth() || height != frame.IntegerHeight())))
		return;
	fSettledX = x;
	fSettledY = y;
}

void
X11Surface::Landed(int x, int y)
{
	if (!fPlaceCheckDue.exchange(false))
		return;
	int askedX = fAskedX, askedY = fAskedY;
	if (x == askedX && y == askedY)
		return;
	// A manager that placed its frame at the point when it mapped the window
	// still moves the content itself to the point when it is asked so (a
	// request to move a window of static gravity names its content's place).
	XMoveWindow(fConnection->XDisplay(), fXWindow, askedX, askedY);
	XFlush(fConnection->XDisplay());
}

void
X11Surface::SizingStateChanged(bool sizing)
{
	fSizing = sizing;
	if (!sizing || (fLook.resizable && fLook.zoomable))
		return;
	// Withdrawn, the window leaves the manager, which forgets the state;
	// mapped again with its own states and where it lay, it comes back as
	// it was, its place checked once more.
	Display* d = fConnection->XDisplay();
	fSizing = false;
	XWithdrawWindow(d, fXWindow, fConnection->Screen());
	X11WindowHints& hints = fConnection->Hints();
	hints.SetOwnStates(fXWindow, fLook, fOwner);
	BRect frame = fHost->Frame();
	frame.OffsetTo(fSettledX, fSettledY);
	hints.SetSizeHints(fXWindow, frame, !fLook.resizable);
	XMoveWindow(d, fXWindow, fSettledX, fSettledY);
	fAskedX = fSettledX;
	fAskedY = fSettledY;
	fPlaceCheckDue = true;
	if (fHost->IsActive())
		fWantFocus = true;
	XMapWindow(d, fXWindow);
	XFlush(d);
}

void
X11Surface::Show()
{
	fWantFocus = true;
	fPlaceCheckDue = true;
	XMapRaised(fConnection->XDisplay(), fXWindow);
	XFlush(fConnection->XDisplay());
}

void
X11Surface::Hide()
{
	fWantFocus = false;
	XUnmapWindow(fConnection->XDisplay(), fXWindow);
	XFlush(fConnection->XDisplay());
}

void
X11Surface::MoveTo(int32 x, int32 y)
{
	fAskedX = x;
	fAskedY = y;
	XMoveWindow(fConnection->XDisplay(), fXWindow, x, y);
	XFlush(fConnection->XDisplay());
}

void
X11Surface::ResizeTo(int32 width, int32 height)
{
	BRect frame = fHost->Frame();
	frame.right = frame.left + width - 1;
	frame.bottom = frame.top + height - 1;
	fConnection->Hints().SetSizeHints(fXWindow, frame, !fLook.resizable);
	XResizeWindow(fConnection->XDisplay(), fXWindow, width, height);
	XFlush(fConnection->XDisplay());
}

void
X11Surface::SetTitle(const char* title)
{
	fConnection->Hints().SetTitle(fXWindow, title, fLook);
	XFlush(fConnection->XDisplay());
}

void
X11Surface::Activate()
{
	XWindowAttributes attributes;
	if (XGetWindowAttributes(fConnection->XDisplay(), fXWindow, &attributes)
		&& attributes.map_state == IsViewable) {
		XRaiseWindow(fConnection->XDisplay(), fXWindow);
		XSetInputFocus(fConnection->XDisplay(), fXWindow, RevertToParent, CurrentTime);
	} else {
		fWantFocus = true;
	}
	XFlush(fConnection->XDisplay());
}

void
X11Surface::Flush()
{
	if (fConnection->IsLost())
		return;
	fHost->ReadChanged([this](const WindowHost::Pixels& pixels, const IntRect& changed) {
		Put(pixels, changed);
		XFlush(fConnection->XDisplay());
	});
}

void
X11Surface::SetAcceptsDrops(bool accepts)
{
	fConnection->DropTarget().SetAware(fXWindow, accepts);
}

void
X11Surface::Sync()
{
	if (fConnection->IsLost())
		return;
	XSync(fConnection->XDisplay(), False);
}

void
X11Surface::Put(const WindowHost::Pixels& pixels, const IntRect& area)
{
	IntRect rect = area.Intersect(pixels.Bounds());
	if (!rect.IsValid())
		return;
	Display* d = fConnection->XDisplay();
	Visual* visual = fConnection->XVisual();
	// Through shared memory when it serves, else the pixels go through the
	// socket in the request. The ring holds two whole windows.
	XImage* image = nullptr;
	if (fShm != nullptr) {
		size_t windowBytes = (size_t)pixels.width * pixels.height * 4;
		image = fShm->Begin(rect.Width(), rect.Height(), 2 * windowBytes);
	}
	bool shared = image != nullptr;
	if (!shared) {
		char* data = static_cast<char*>(malloc((size_t)rect.Width() * rect.Height() * 4));
		if (data == nullptr)
			return;
		image = XCreateImage(d, visual, fConnection->Depth(), ZPixmap, 0, data, rect.Width(),
			rect.Height(), 32, 0);
		if (image == nullptr) {
			free(data);
			return;
		}
	}
	fConnection->Pixels().Convert(pixels, rect, image);
	if (shared) {
		fShm->Send(image, fXWindow, fGC, rect.left, rect.top);
		return;
	}
	XPutImage(d, fXWindow, fGC, image, 0, 0, rect.left, rect.top, rect.Width(), rect.Height());
	XDestroyImage(image);
}
