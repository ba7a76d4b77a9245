#include "X11Connection.h"

#include "Message.h"
#include "MouseButtons.h"
#include "ShmImageRing.h"
#include "WindowHost.h"
#include "X11Monitors.h"
#include "X11Surface.h"
#include "XdndSource.h"
#include "XdndTarget.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <X11/keysym.h>

namespace {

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

status_t
X11Connection::Open(const DisplayBackEnd::Program& program, const DisplayBackEnd::Palette& palette,
	X11Connection** out, std::string* failure)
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
	X11Connection* c = new X11Connection(display);
	c->fScreen = DefaultScreen(display);
	c->fRoot = RootWindow(display, c->fScreen);
	if (c->fPixels.Choose(display, c->fScreen, palette, failure) != B_OK) {
		XCloseDisplay(display);
		delete c;
		return B_UNSUPPORTED;
	}
	c->fVisual = c->fPixels.XVisual();
	c->fDepth = c->fPixels.Depth();
	c->fShmUsable = ShmImageRing::Usable(display);
	c->fWmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
	c->fWmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
	c->fWmSelection = XInternAtom(display, ("WM_S" + std::to_string(c->fScreen)).c_str(), False);
	c->fHints.Open(display, program);
	c->fHasMonitors = X11Monitors::Available(display);
	c->fDndAtoms.Intern(display);
	c->fDndSource = new XdndSource(display, c->fRoot, c->fDndAtoms);
	c->fDndTarget = new XdndTarget(display, c->fDndAtoms);
	c->fWaker = new EventThreadWaker(display, c->fRoot);
	XFlush(display);
	c->fEventThread = std::thread([c] {
		pthread_setname_np(pthread_self(), "x11 events");
		c->RunEvents();
	});
	*out = c;
	return B_OK;
}

X11Connection::X11Connection(Display* display)
	: fDisplay(display)
{
}

X11Connection::~X11Connection()
{
	// Open() closes the display itself when it cannot choose a visual, and
	// deletes the connection before anything else of it was made.
	if (!fEventThread.joinable())
		return;
	fStop = true;
	fWaker->Wake();
	fEventThread.join();
	delete fWaker;
	delete fDndSource;
	delete fDndTarget;
	{
		std::lock_guard<std::mutex> locked(fPointerMutex);
		if (fPointerDisplay != nullptr)
			XCloseDisplay(fPointerDisplay);
		fPointerDisplay = nullptr;
	}
	fPixels.Close(fDisplay);
	XCloseDisplay(fDisplay);
}

void
X11Connection::AddSurface(Window window, X11Surface* surface)
{
	std::lock_guard<std::mutex> locked(fWindowsMutex);
	fWindows[window] = surface;
}

void
X11Connection::RemoveSurface(Window window)
{
	std::lock_guard<std::mutex> locked(fWindowsMutex);
	fWindows.erase(window);
	fDndSource->WindowGone(window);
}

void
X11Connection::PutIconsOnWindows()
{
	std::lock_guard<std::mutex> locked(fWindowsMutex);
	for (const auto& [window, surface] : fWindows)
		fHints.PutIcons(window);
	XFlush(fDisplay);
}

PointerTracker::Position
X11Connection::ReadPointer()
{
	// The raw events are selected only once something asks for the
	// pointer, so that a program that never does is not woken by every
	// motion; they are in force before the tracker relies on them.
	std::call_once(fRawPointerOnce, [this] {
		if (fRawPointer.Select(fDisplay, fRoot))
			fPointer.Follow();
	});
	return fPointer.Read();
}

bool
X11Connection::WindowManagerRuns()
{
	return XGetSelectionOwner(fDisplay, fWmSelection) != None;
}

Display*
X11Connection::PointerDisplay()
{
	if (!fPointerOpenTried) {
		fPointerOpenTried = true;
		fPointerDisplay = XOpenDisplay(DisplayString(fDisplay));
	}
	return fPointerDisplay != nullptr ? fPointerDisplay : fDisplay;
}

bool
X11Connection::QueryPointer(PointerTracker::Position* position)
{
	Window rootReturn, child;
	int rootX = 0, rootY = 0, x, y;
	unsigned int mask = 0;
	bool answered;
	{
		// The root is the server's, so its id holds on either connection.
		std::lock_guard<std::mutex> locked(fPointerMutex);
		answered = XQueryPointer(PointerDisplay(), fRoot, &rootReturn, &child, &rootX, &rootY, &x,
					   &y, &mask)
			!= False;
	}
	position->x = rootX;
	position->y = rootY;
	position->buttons = buttons_from_state(mask);
	return answered;
}

void
X11Connection::RunEvents()
{
	// XNextEvent() sends what other threads left unsent, then sleeps until
	// an event comes, however it comes: also one that another thread's
	// round trip read off the socket, which Xlib queues and wakes this
	// thread for. So nothing needs a time-out here.
	while (!fStop) {
		XEvent event;
		XNextEvent(fDisplay, &event);
		if (fStop || fWaker->IsWakeUp(event))
			continue;
		if (fRawPointer.Matches(event)) {
			fPointer.Moved();
			continue;
		}
		HandleEvent(event);
	}
}

void
X11Connection::HandleEvent(XEvent& event)
{
	std::lock_guard<std::mutex> locked(fWindowsMutex);
	auto found = fWindows.find(event.xany.window);
	if (found == fWindows.end()) {
		// A drop's data going to another client in parts (INCR) hears of
		// that client's window.
		fDndSource->HandleEvent(event);
		return;
	}
	X11Surface* surface = found->second;
	WindowHost* window = surface->Host();
	if (fDndSource->HandleEvent(event)
		|| fDndTarget->HandleEvent(event, window, surface->XWindow()))
		return;
	switch (event.type) {
		case Expose: {
			IntRect rect{event.xexpose.x, event.xexpose.y,
				event.xexpose.x + event.xexpose.width - 1,
				event.xexpose.y + event.xexpose.height - 1};
			window->ReadArea(rect, [&](const WindowHost::Pixels& shown, const IntRect& area) {
				surface->Put(shown, area);
				surface->PaintBeyond(shown, rect);
				XFlush(fDisplay);
			});
			break;
		}
		case ButtonPress: {
			uint32 bit = button_bit(event.xbutton.button);
			if (bit == 0)
				break;
			int32 clicks = surface->CountClick(event.xbutton.button, event.xbutton.time);
			DisplayBackEnd::PostMouse(window, B_MOUSE_DOWN,
				BPoint(event.xbutton.x_root, event.xbutton.y_root),
				buttons_from_state(event.xbutton.state) | bit, clicks);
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
			if (event.xclient.message_type == fWmProtocols
				&& (Atom)event.xclient.data.l[0] == fWmDeleteWindow) {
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
			XTranslateCoordinates(fDisplay, surface->XWindow(), fRoot, 0, 0, &x, &y, &child);
			window->MovedTo(BPoint(x, y));
			surface->Resized(event.xconfigure.width, event.xconfigure.height);
			break;
		}
		case MapNotify:
			if (fPixels.NeedsInstalling() && !WindowManagerRuns()) {
				// Installing colour maps is a window manager's task; with
				// none, the window's palette would never show.
				XInstallColormap(fDisplay, fPixels.ColorMap());
			}
			if (surface->TakeFocusWish()) {
				XRaiseWindow(fDisplay, surface->XWindow());
				XSetInputFocus(fDisplay, surface->XWindow(), RevertToParent, CurrentTime);
				XFlush(fDisplay);
			}
			break;
		default:
			break;
	}
}
