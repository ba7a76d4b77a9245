#include "X11Display.h"

#include "DisplayWindow.h"
#include "Message.h"
#include "MouseButtons.h"
#include "WindowHost.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "EventThreadWaker.h"
#include "PointerTracker.h"
#include "RawPointerEvents.h"
#include "ShmImageRing.h"
#include "X11Monitors.h"
#include "X11Visual.h"
#include "X11WindowHints.h"
#include "XdndAtoms.h"
#include "XdndSource.h"
#include "XdndTarget.h"

namespace {

// Two presses closer than this count as a double click.
constexpr Time kDoubleClickTime = 400;

int
ignore_x_error(Display*, XErrorEvent*)
{
	// Requests that race a window's end (focus on a window being unmapped,
	// a move of one being destroyed) fail harmlessly; Xlib's default
	// handler would end the process for them.
	return 0;
}

uint32
buttons_from_state(unsigned int state)
{
	uint32 buttons = 0;
	if (state & Button1Mask)
		buttons |= B_PRIMARY_MOUSE_BUTTON;
	if (state & Button3Mask)
		buttons |= B_SECONDARY_MOUSE_BUTTON;
	if (state & Button2Mask)
		buttons |= B_TERTIARY_MOUSE_BUTTON;
	return buttons;
}

uint32
button_bit(unsigned int button)
{
	switch (button) {
		case Button1:
			return B_PRIMARY_MOUSE_BUTTON;
		case Button3:
			return B_SECONDARY_MOUSE_BUTTON;
		case Button2:
			return B_TERTIARY_MOUSE_BUTTON;
		default:
			return 0;
	}
}

} // namespace

struct X11Display::Connection {
	Display* display = nullptr;
	int screen = 0;
	Window root = 0;
	Visual* visual = nullptr;
	int depth = 0;
	Atom wmProtocols = 0;
	Atom wmDeleteWindow = 0;
	// The windows' visual and colour map, and what window managers are told
	// about them; both made when the connection opens.
	X11Visual pixels;
	X11WindowHints hints;
	bool hasMonitors = false;
	Atom wmSelection = 0;

	std::mutex windowsMutex;
	std::map<Window, X11Display::Surface*> windows;

	// The event thread sleeps in XNextEvent() until an event comes; the
	// destructor wakes it through the connection to end it.
	std::thread eventThread;
	EventThreadWaker* waker = nullptr;
	std::atomic<bool> stop{false};

	// Whether windows send their pictures through shared memory: set when
	// the connection opens, cleared for good by the first ring whose
	// segment the server cannot use (see ShmImageRing).
	std::atomic<bool> shmUsable{false};

	std::mutex fontMutex;
	XFontStruct* fallbackFont = nullptr;

	// Pointer queries go over a connection of their own, opened at the
	// first query and closed with the display: a reply on the main
	// connection would wake the event thread, which reads everything that
	// comes there. pointerMutex guards the two fields below and is held
	// across the query; nothing else is taken under it but that
	// connection's Xlib lock.
	std::mutex pointerMutex;
	Display* pointerDisplay = nullptr;
	bool pointerOpenTried = false;
	// What GetPointer() answers from: raw events on the main connection,
	// selected at the first call, tell the tracker when to ask again.
	std::once_flag rawPointerOnce;
	RawPointerEvents rawPointer;
	PointerTracker pointer{
		[this](PointerTracker::Position* position) { return QueryPointer(position); }};

	// Drag and drop with other clients (and between this process's own
	// windows): made with the connection, gone after the event thread.
	XdndAtoms dndAtoms;
	XdndSource* dndSource = nullptr;
	XdndTarget* dndTarget = nullptr;

	void RunEvents();
	void HandleEvent(XEvent& event);
	// Whether a window manager runs (owns WM_S<screen>): without one, a
	// window whose colour map must be installed installs it itself.
	bool WindowManagerRuns();
	// The connection for pointer queries; the main one when a second cannot
	// be opened. The caller holds pointerMutex.
	Display* PointerDisplay();
	// One round trip for the pointer, for the tracker.
	bool QueryPointer(PointerTracker::Position* position);
};

class X11Display::Surface : public DisplayWindow {
public:
	Surface(Connection* connection, WindowHost* host);
	~Surface() override;

	void Show() override;
	void Hide() override;
	void MoveTo(int32 x, int32 y) override;
	void ResizeTo(int32 width, int32 height) override;
	void SetTitle(const char* title) override;
	void Activate() override;
	void Flush() override;
	void Sync() override;
	void SetAcceptsDrops(bool accepts) override;

	// Copies a part of the window's pixels to the server window, from a
	// host's pixel reader (which holds the back buffer).
	void Put(const WindowHost::Pixels& pixels, const IntRect& rect);
	// Paints the part of the area that lies beyond the pixels (a window
	// that someone else made larger) in the window's background.
	void PaintBeyond(const WindowHost::Pixels& pixels, const IntRect& area);
	// The event thread's answer to a new size given by someone else: a
	// window that may not be resized asks for its own size back.
	void Resized(int width, int height);

	Connection* fConnection;
	WindowHost* fHost;
	// Fixed when the window is made.
	WindowHost::Look fLook;
	Window fXWindow = 0;
	GC fGC = nullptr;
	// The shared memory for Put(), when the connection has it; guarded by
	// the back buffer's mutex, as Put() is.
	std::unique_ptr<ShmImageRing> fShm;
	// Set by Show() and Activate(): take the input focus once mapped.
	std::atomic<bool> fWantFocus{false};
	// The event thread's click counting.
	Time fLastPressTime = 0;
	unsigned int fLastPressButton = 0;
	int32 fClicks = 0;
	// The event thread's: the size last asked back from, so that a window
	// manager that keeps its size is asked once, not in a loop.
	int fRefusedWidth = 0;
	int fRefusedHeight = 0;
};

status_t
X11Display::Create(const Program& program, const Palette& palette, DisplayBackEnd** out,
	std::string* failure)
{
	const char* name = getenv("DISPLAY");
	if (name == nullptr || name[0] == '\0') {
		*failure = "cannot open a display: $DISPLAY is not set; start " + program.name
			+ " in an X session";
		return B_ENTRY_NOT_FOUND;
	}
	XInitThreads();
	Display* display = XOpenDisplay(name);
	if (display == nullptr) {
		*failure = std::string("cannot open display \"") + name
			+ "\" ($DISPLAY); is an X server running?";
		return B_IO_ERROR;
	}
	XSetErrorHandler(&ignore_x_error);
	Connection* connection = new Connection;
	connection->display = display;
	connection->screen = DefaultScreen(display);
	connection->root = RootWindow(display, connection->screen);
	if (connection->pixels.Choose(display, connection->screen, palette, failure) != B_OK) {
		XCloseDisplay(display);
		delete connection;
		return B_UNSUPPORTED;
	}
	connection->visual = connection->pixels.XVisual();
	connection->depth = connection->pixels.Depth();
	connection->shmUsable = ShmImageRing::Usable(display);
	connection->wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
	connection->wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
	connection->wmSelection = XInternAtom(display,
		("WM_S" + std::to_string(connection->screen)).c_str(), False);
	connection->hints.Open(display, program);
	connection->hasMonitors = X11Monitors::Available(display);
	connection->dndAtoms.Intern(display);
	connection->dndSource = new XdndSource(display, connection->root, connection->dndAtoms);
	connection->dndTarget = new XdndTarget(display, connection->dndAtoms);
	connection->waker = new EventThreadWaker(display, connection->root);
	XFlush(display);
	connection->eventThread = std::thread([connection] {
		pthread_setname_np(pthread_self(), "x11 events");
		connection->RunEvents();
	});
	*out = new X11Display(connection);
	return B_OK;
}

X11Display::X11Display(Connection* connection)
	: fConnection(connection)
{
}

X11Display::~X11Display()
{
	Connection* c = fConnection;
	c->stop = true;
	c->waker->Wake();
	c->eventThread.join();
	delete c->waker;
	delete c->dndSource;
	delete c->dndTarget;
	if (c->fallbackFont != nullptr)
		XFreeFont(c->display, c->fallbackFont);
	{
		std::lock_guard<std::mutex> locked(c->pointerMutex);
		if (c->pointerDisplay != nullptr)
			XCloseDisplay(c->pointerDisplay);
		c->pointerDisplay = nullptr;
	}
	c->pixels.Close(c->display);
	XCloseDisplay(c->display);
	delete c;
}

const char*
X11Display::Name() const
{
	return "x11";
}

BRect
X11Display::ScreenFrame() const
{
	Display* d = fConnection->display;
	return BRect(0, 0, DisplayWidth(d, fConnection->screen) - 1,
		DisplayHeight(d, fConnection->screen) - 1);
}

std::vector<BRect>
X11Display::MonitorFrames() const
{
	return X11Monitors::Read(fConnection->display, fConnection->screen, fConnection->hasMonitors);
}

void
X11Display::SetIcons(const std::vector<Icon>& icons)
{
	Connection* c = fConnection;
	c->hints.SetIcons(icons);
	std::lock_guard<std::mutex> locked(c->windowsMutex);
	for (const auto& [window, surface] : c->windows)
		c->hints.PutIcons(window);
	XFlush(c->display);
}

DisplayWindow*
X11Display::CreateWindow(WindowHost* host)
{
	Surface* surface = new Surface(fConnection, host);
	if (surface->fXWindow == 0) {
		delete surface;
		return nullptr;
	}
	return surface;
}

void
X11Display::GetPointer(BPoint* where, uint32* buttons)
{
	Connection* c = fConnection;
	// The raw events are selected only once something asks for the
	// pointer, so that a program that never does is not woken by every
	// motion; they are in force before the tracker relies on them.
	std::call_once(c->rawPointerOnce, [c] {
		if (c->rawPointer.Select(c->display, c->root))
			c->pointer.Follow();
	});
	PointerTracker::Position position = c->pointer.Read();
	if (where != nullptr)
		*where = BPoint(position.x, position.y);
	if (buttons != nullptr)
		*buttons = position.buttons;
}

status_t
X11Display::StartDrag(DisplayWindow* source, const void* data, size_t size, BPoint offset,
	BRect bounds)
{
	Surface* surface = static_cast<Surface*>(source);
	if (surface == nullptr)
		return B_BAD_VALUE;
	return fConnection->dndSource->Start(surface->fXWindow, data, size, offset,
		bounds.IntegerWidth(), bounds.IntegerHeight());
}

bool
X11Display::RenderFallbackText(const char* text, TextMask* mask)
{
	Connection* c = fConnection;
	std::lock_guard<std::mutex> locked(c->fontMutex);
	if (c->fallbackFont == nullptr)
		c->fallbackFont = XLoadQueryFont(c->display, "fixed");
	if (c->fallbackFont == nullptr || text == nullptr)
		return false;
	int length = (int)strlen(text);
	int width = std::max(1, XTextWidth(c->fallbackFont, text, length));
	int height = c->fallbackFont->ascent + c->fallbackFont->descent;
	Pixmap pixmap = XCreatePixmap(c->display, c->root, width, height,
		DefaultDepth(c->display, c->screen));
	GC gc = XCreateGC(c->display, pixmap, 0, nullptr);
	XSetFont(c->display, gc, c->fallbackFont->fid);
	XSetForeground(c->display, gc, BlackPixel(c->display, c->screen));
	XFillRectangle(c->display, pixmap, gc, 0, 0, width, height);
	XSetForeground(c->display, gc, WhitePixel(c->display, c->screen));
	XDrawString(c->display, pixmap, gc, 0, c->fallbackFont->ascent, text, length);
	XImage* image = XGetImage(c->display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
	bool done = image != nullptr;
	if (done) {
		mask->width = width;
		mask->height = height;
		mask->baseline = c->fallbackFont->ascent;
		mask->coverage.assign((size_t)width * height, 0);
		unsigned long white = WhitePixel(c->display, c->screen);
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++)
				mask->coverage[(size_t)y * width + x] = XGetPixel(image, x, y) == white ? 255 : 0;
		}
		XDestroyImage(image);
	}
	XFreeGC(c->display, gc);
	XFreePixmap(c->display, pixmap);
	return done;
}

bool
X11Display::Connection::WindowManagerRuns()
{
	return XGetSelectionOwner(display, wmSelection) != None;
}

Display*
X11Display::Connection::PointerDisplay()
{
	if (!pointerOpenTried) {
		pointerOpenTried = true;
		pointerDisplay = XOpenDisplay(DisplayString(display));
	}
	return pointerDisplay != nullptr ? pointerDisplay : display;
}

bool
X11Display::Connection::QueryPointer(PointerTracker::Position* position)
{
	Window rootReturn, child;
	int rootX = 0, rootY = 0, x, y;
	unsigned int mask = 0;
	bool answered;
	{
		// The root is the server's, so its id holds on either connection.
		std::lock_guard<std::mutex> locked(pointerMutex);
		answered = XQueryPointer(PointerDisplay(), root, &rootReturn, &child, &rootX, &rootY, &x,
					   &y, &mask)
			!= False;
	}
	position->x = rootX;
	position->y = rootY;
	position->buttons = buttons_from_state(mask);
	return answered;
}

void
X11Display::Connection::RunEvents()
{
	// XNextEvent() sends what other threads left unsent, then sleeps until
	// an event comes, however it comes: also one that another thread's
	// round trip read off the socket, which Xlib queues and wakes this
	// thread for. So nothing needs a time-out here.
	while (!stop) {
		XEvent event;
		XNextEvent(display, &event);
		if (stop || waker->IsWakeUp(event))
			continue;
		if (rawPointer.Matches(event)) {
			pointer.Moved();
			continue;
		}
		HandleEvent(event);
	}
}

void
X11Display::Connection::HandleEvent(XEvent& event)
{
	std::lock_guard<std::mutex> locked(windowsMutex);
	auto found = windows.find(event.xany.window);
	if (found == windows.end()) {
		// A drop's data going to another client in parts (INCR) hears of
		// that client's window.
		dndSource->HandleEvent(event);
		return;
	}
	Surface* surface = found->second;
	WindowHost* window = surface->fHost;
	if (dndSource->HandleEvent(event) || dndTarget->HandleEvent(event, window, surface->fXWindow))
		return;
	switch (event.type) {
		case Expose: {
			IntRect rect{event.xexpose.x, event.xexpose.y,
				event.xexpose.x + event.xexpose.width - 1,
				event.xexpose.y + event.xexpose.height - 1};
			window->ReadArea(rect, [&](const WindowHost::Pixels& shown, const IntRect& area) {
				surface->Put(shown, area);
				surface->PaintBeyond(shown, rect);
				XFlush(display);
			});
			break;
		}
		case ButtonPress: {
			uint32 bit = button_bit(event.xbutton.button);
			if (bit == 0)
				break;
			if (event.xbutton.button == surface->fLastPressButton
				&& event.xbutton.time - surface->fLastPressTime < kDoubleClickTime)
				surface->fClicks++;
			else
				surface->fClicks = 1;
			surface->fLastPressButton = event.xbutton.button;
			surface->fLastPressTime = event.xbutton.time;
			DisplayBackEnd::PostMouse(window, B_MOUSE_DOWN,
				BPoint(event.xbutton.x_root, event.xbutton.y_root),
				buttons_from_state(event.xbutton.state) | bit, surface->fClicks);
			break;
		}
		case ButtonRelease: {
			uint32 bit = button_bit(event.xbutton.button);
			if (bit == 0)
				break;
			DisplayBackEnd::PostMouse(window, B_MOUSE_UP,
				BPoint(event.xbutton.x_root, event.xbutton.y_root),
				buttons_from_state(event.xbutton.state) & ~bit, 1);
			break;
		}
		case MotionNotify:
			DisplayBackEnd::PostMouse(window, B_MOUSE_MOVED,
				BPoint(event.xmotion.x_root, event.xmotion.y_root),
				buttons_from_state(event.xmotion.state), 0);
			break;
		case KeyPress: {
			char bytes[16] = {};
			KeySym keysym = 0;
			int length = XLookupString(&event.xkey, bytes, sizeof bytes - 1, &keysym, nullptr);
			if (keysym == XK_Return || keysym == XK_KP_Enter)
				strcpy(bytes, "\n");
			else if (keysym == XK_Escape)
				strcpy(bytes, "\x1b");
			else if (length <= 0)
				break;
			DisplayBackEnd::PostKey(window, bytes, (int32)event.xkey.keycode);
			break;
		}
		case ClientMessage:
			if (event.xclient.message_type == wmProtocols
				&& (Atom)event.xclient.data.l[0] == wmDeleteWindow) {
				BMessage quit(B_QUIT_REQUESTED);
				window->PostMessage(&quit);
			}
			break;
		case FocusIn:
			if (event.xfocus.detail != NotifyPointer)
				window->SetActive(true);
			break;
		case FocusOut:
			if (event.xfocus.detail != NotifyPointer && event.xfocus.detail != NotifyInferior)
				window->SetActive(false);
			break;
		case ConfigureNotify: {
			// The content's place on the screen, through whatever frame a
			// window manager put around it.
			int x = 0, y = 0;
			Window child;
			XTranslateCoordinates(display, surface->fXWindow, root, 0, 0, &x, &y, &child);
			window->MovedTo(BPoint(x, y));
			surface->Resized(event.xconfigure.width, event.xconfigure.height);
			break;
		}
		case MapNotify:
			if (pixels.NeedsInstalling() && !WindowManagerRuns()) {
				// Installing colour maps is a window manager's task; with
				// none, the window's palette would never show.
				XInstallColormap(display, pixels.ColorMap());
			}
			if (surface->fWantFocus.exchange(false)) {
				XRaiseWindow(display, surface->fXWindow);
				XSetInputFocus(display, surface->fXWindow, RevertToParent, CurrentTime);
				XFlush(display);
			}
			break;
		default:
			break;
	}
}

X11Display::Surface::Surface(Connection* connection, WindowHost* host)
	: fConnection(connection)
	, fHost(host)
	, fLook(host->WindowLook())
{
	Display* d = connection->display;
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
	attributes.colormap = connection->pixels.ColorMap();
	attributes.border_pixel = 0;
	fXWindow = XCreateWindow(d, connection->root, (int)frame.left, (int)frame.top, width, height,
		0, connection->depth, InputOutput, connection->visual,
		CWBackPixmap | CWBitGravity | CWEventMask | CWColormap | CWBorderPixel, &attributes);
	if (fXWindow == 0)
		return;
	fGC = XCreateGC(d, fXWindow, 0, nullptr);
	if (connection->shmUsable)
		fShm = std::make_unique<ShmImageRing>(d, connection->visual, connection->depth,
			connection->shmUsable);

	Atom protocols[] = {connection->wmDeleteWindow};
	XSetWMProtocols(d, fXWindow, protocols, 1);
	DisplayWindow* owner = host->TransientFor();
	connection->hints.Describe(fXWindow, fLook,
		owner != nullptr ? static_cast<Surface*>(owner)->fXWindow : None, frame, host->Title());
	{
		std::lock_guard<std::mutex> locked(connection->windowsMutex);
		connection->windows[fXWindow] = this;
	}
	XFlush(d);
}

X11Display::Surface::~Surface()
{
	if (fXWindow == 0)
		return;
	{
		std::lock_guard<std::mutex> locked(fConnection->windowsMutex);
		fConnection->windows.erase(fXWindow);
		fConnection->dndSource->WindowGone(fXWindow);
	}
	// The event thread cannot reach the surface any more, and the window's
	// thread is the caller: nothing else puts through the ring.
	fShm.reset();
	XFreeGC(fConnection->display, fGC);
	XDestroyWindow(fConnection->display, fXWindow);
	XFlush(fConnection->display);
}

void
X11Display::Surface::PaintBeyond(const WindowHost::Pixels& pixels, const IntRect& area)
{
	IntRect inside = area.Intersect(pixels.Bounds());
	if (inside == area)
		return;
	Display* d = fConnection->display;
	XSetForeground(d, fGC, fConnection->pixels.Pixel(fHost->Background()));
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

void
X11Display::Surface::Resized(int width, int height)
{
	BRect frame = fHost->Frame();
	int wantedWidth = frame.IntegerWidth();
	int wantedHeight = frame.IntegerHeight();
	if (width == wantedWidth && height == wantedHeight) {
		fRefusedWidth = fRefusedHeight = 0;
		return;
	}
	if (fLook.resizable || (width == fRefusedWidth && height == fRefusedHeight))
		return;
	// Someone else (a window manager's maximise, another client) gave the
	// window a size it does not take: ask for its own back, once for each
	// size given. Until then the part beyond its pixels shows its
	// background.
	fRefusedWidth = width;
	fRefusedHeight = height;
	Display* d = fConnection->display;
	fConnection->hints.LeaveSizingStates(fXWindow, fConnection->root);
	fConnection->hints.SetSizeHints(fXWindow, frame, true);
	XResizeWindow(d, fXWindow, wantedWidth, wantedHeight);
	XFlush(d);
}

void
X11Display::Surface::Show()
{
	fWantFocus = true;
	XMapRaised(fConnection->display, fXWindow);
	XFlush(fConnection->display);
}

void
X11Display::Surface::Hide()
{
	fWantFocus = false;
	XUnmapWindow(fConnection->display, fXWindow);
	XFlush(fConnection->display);
}

void
X11Display::Surface::MoveTo(int32 x, int32 y)
{
	XMoveWindow(fConnection->display, fXWindow, x, y);
	XFlush(fConnection->display);
}

void
X11Display::Surface::ResizeTo(int32 width, int32 height)
{
	BRect frame = fHost->Frame();
	frame.right = frame.left + width - 1;
	frame.bottom = frame.top + height - 1;
	fConnection->hints.SetSizeHints(fXWindow, frame, !fLook.resizable);
	XResizeWindow(fConnection->display, fXWindow, width, height);
	XFlush(fConnection->display);
}

void
X11Display::Surface::SetTitle(const char* title)
{
	fConnection->hints.SetTitle(fXWindow, title);
	XFlush(fConnection->display);
}

void
X11Display::Surface::Activate()
{
	XWindowAttributes attributes;
	if (XGetWindowAttributes(fConnection->display, fXWindow, &attributes)
		&& attributes.map_state == IsViewable) {
		XRaiseWindow(fConnection->display, fXWindow);
		XSetInputFocus(fConnection->display, fXWindow, RevertToParent, CurrentTime);
	} else {
		fWantFocus = true;
	}
	XFlush(fConnection->display);
}

void
X11Display::Surface::Flush()
{
	fHost->ReadChanged([this](const WindowHost::Pixels& pixels, const IntRect& changed) {
		Put(pixels, changed);
		XFlush(fConnection->display);
	});
}

void
X11Display::Surface::SetAcceptsDrops(bool accepts)
{
	fConnection->dndTarget->SetAware(fXWindow, accepts);
}

void
X11Display::Surface::Sync()
{
	XSync(fConnection->display, False);
}

void
X11Display::Surface::Put(const WindowHost::Pixels& pixels, const IntRect& area)
{
	IntRect rect = area.Intersect(pixels.Bounds());
	if (!rect.IsValid())
		return;
	Display* d = fConnection->display;
	Visual* visual = fConnection->visual;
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
		image = XCreateImage(d, visual, fConnection->depth, ZPixmap, 0, data, rect.Width(),
			rect.Height(), 32, 0);
		if (image == nullptr) {
			free(data);
			return;
		}
	}
	fConnection->pixels.Convert(pixels, rect, image);
	if (shared) {
		fShm->Send(image, fXWindow, fGC, rect.left, rect.top);
		return;
	}
	XPutImage(d, fXWindow, fGC, image, 0, 0, rect.left, rect.top, rect.Width(), rect.Height());
	XDestroyImage(image);
}
