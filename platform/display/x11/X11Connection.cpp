#include "X11Connection.h"

#include "DisplayScale.h"
#include "Message.h"
#include "MouseButtons.h"
#include "ShmImageRing.h"
#include "WindowHost.h"
#include "X11ErrorHandler.h"
#include "X11Monitors.h"
#include "X11Surface.h"
#include "XdndSource.h"
#include "XdndTarget.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <X11/keysym.h>

namespace {

// The connection whose event thread the calling thread is, on that thread.
thread_local X11Connection* tEventThreadOf = nullptr;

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
	const DisplayBackEnd::LostFunction& lost, X11Connection** out, std::string* failure)
{
	const char* name = getenv("DISPLAY");
	if (name == nullptr || name[0] == '\0') {
		*failure = "cannot open a display: $DISPLAY is not set; start " + program.name
			+ " in an X session";
		return B_ENTRY_NOT_FOUND;
	}
	XInitThreads();
	X11ErrorHandler::Install(program.name);
	Display* display = XOpenDisplay(name);
	if (display == nullptr) {
		*failure = std::string("cannot open display \"") + name
			+ "\" ($DISPLAY); is an X server running?";
		return B_IO_ERROR;
	}
	X11Connection* c = new X11Connection(display, name, lost);
	XSetIOErrorExitHandler(display, &X11Connection::Broken, c);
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
	c->fScale = ChooseScale(display);
	c->fDndSource = new XdndSource(display, c->fRoot, c->fDndAtoms, c->fScale);
	c->fDndTarget = new XdndTarget(display, c->fDndAtoms,
		[c](Window window, const XdndTarget::HostCall& call) {
			return c->WithHost(window, call);
		});
	c->fWaker = new EventThreadWaker(display, c->fRoot);
	XFlush(display);
	c->fEventThread = std::thread([c] {
		pthread_setname_np(pthread_self(), "x11 events");
		tEventThreadOf = c;
		c->RunEvents();
	});
	*out = c;
	return B_OK;
}

int32
X11Connection::ChooseScale(Display* display)
{
	// The desktop's dots per inch, as its settings daemon or xrdb put them
	// in the resources, read as the connection opened.
	std::string dpi;
	size_t length = 0;
	if (const char* value = DisplayScale::FindDotsPerInch(XResourceManagerString(display), &length))
		dpi.assign(value, length);
	return DisplayScale::Choose(dpi.empty() ? nullptr : dpi.c_str(), getenv("GDK_SCALE"),
		getenv("VISTREL_SCALE"));
}

X11Connection::X11Connection(Display* display, const std::string& name,
	const DisplayBackEnd::LostFunction& lost)
	: fDisplay(display)
	, fName(name)
	, fLostFunction(lost)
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
	// What is left here may still find the connection broken.
	fWaker = nullptr;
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
	{
		std::lock_guard<std::mutex> locked(fWindowsMutex);
		fWindows.erase(window);
	}
	// A drag from the window ends; that asks the server whether the window
	// still owns the selection, so not under the table.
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
		if (fPointerDisplay != nullptr)
			XSetIOErrorExitHandler(fPointerDisplay, &X11Connection::Broken, this);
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
	if (fLost || fPointerLost)
		return false;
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
X11Connection::Broken(Display* display, void* data)
{
	X11Connection* connection = static_cast<X11Connection*>(data);
	// The pointer's connection breaks with the main one, whose loss is the
	// one told.
	bool main = display == connection->fDisplay;
	bool first = main && !connection->fLost.exchange(true);
	if (!main)
		connection->fPointerLost = true;
	if (main && tEventThreadOf != connection && connection->fWaker != nullptr) {
		// An event thread that comes to XNextEvent() from now on finds
		// nothing to read (Xlib reads nothing more from a broken
		// connection), and XNextEvent() cannot come back empty-handed: it
		// finds this wake-up instead, put in while Xlib still keeps every
		// other thread out.
		connection->fWaker->PutBack();
	}
	X11ErrorHandler::LetOthersIn(display);
	if (first && connection->fLostFunction)
		connection->fLostFunction("the connection to display \"" + connection->fName
			+ "\" was lost");
	if (tEventThreadOf == connection) {
		// XNextEvent() would go on to take an event that is not there: the
		// event thread ends here, and the connection's end finds it ended.
		pthread_exit(nullptr);
	}
	X11ErrorHandler::ReturnToCaller(display);
}

void
X11Connection::RunEvents()
{
	// XNextEvent() sends what other threads left unsent, then sleeps until
	// an event comes, however it comes: also one that another thread's
	// round trip read off the socket, which Xlib queues and wakes this
	// thread for. So nothing needs a time-out here. A broken connection
	// ends the loop (see Broken()): nothing is reported after it.
	while (!fStop && !fLost) {
		XEvent event;
		XNextEvent(fDisplay, &event);
		if (fStop || fLost || fWaker->IsWakeUp(event))
			continue;
		if (fRawPointer.Matches(event)) {
			fPointer.Moved();
			continue;
		}
		Dispatch(event);
	}
}

const std::array<X11Connection::Handler, LASTEvent> X11Connection::kHandlers = [] {
	std::array<Handler, LASTEvent> handlers{};
	handlers[Expose] = &X11Connection::Exposed;
	handlers[ButtonPress] = &X11Connection::ButtonPressed;
	handlers[ButtonRelease] = &X11Connection::ButtonReleased;
	handlers[MotionNotify] = &X11Connection::PointerMoved;
	handlers[KeyPress] = &X11Connection::KeyPressed;
	handlers[ClientMessage] = &X11Connection::ClientMessageCame;
	handlers[FocusIn] = &X11Connection::FocusCame;
	handlers[FocusOut] = &X11Connection::FocusWent;
	handlers[ConfigureNotify] = &X11Connection::Configured;
	handlers[MapNotify] = &X11Connection::Mapped;
	handlers[PropertyNotify] = &X11Connection::PropertyChanged;
	handlers[DestroyNotify] = &X11Connection::Destroyed;
	return handlers;
}();

void
X11Connection::Dispatch(const XEvent& event)
{
	// The keyboard's map is the whole connection's, and its event names no
	// window.
	if (event.type == MappingNotify) {
		KeyboardMapChanged(event);
		return;
	}
	// The drag's side sees every event first: while a drag from one of the
	// windows goes on it follows the pointer and the keys, and a drop's
	// data going to another client in parts (INCR) hears of that client's
	// window.
	if (fDndSource->HandleEvent(event))
		return;
	// What still comes for a window that has gone is dropped.
	if (!IsOurs(event.xany.window))
		return;
	if (fDndTarget->HandleEvent(event))
		return;
	Handler handler = event.type >= 0 && event.type < LASTEvent ? kHandlers[event.type] : nullptr;
	if (handler != nullptr)
		(this->*handler)(event);
}

bool
X11Connection::IsOurs(Window window)
{
	std::lock_guard<std::mutex> locked(fWindowsMutex);
	return fWindows.count(window) != 0;
}

template<typename Function>
bool
X11Connection::WithSurface(Window window, Function&& what)
{
	std::lock_guard<std::mutex> locked(fWindowsMutex);
	auto found = fWindows.find(window);
	if (found == fWindows.end())
		return false;
	what(*found->second);
	return true;
}

bool
X11Connection::WithHost(Window window, const XdndTarget::HostCall& what)
{
	return WithSurface(window, [&](X11Surface& surface) { what(surface.Host()); });
}

void
X11Connection::Exposed(const XEvent& event)
{
	IntRect rect{event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width - 1,
		event.xexpose.y + event.xexpose.height - 1};
	WithSurface(event.xexpose.window, [&](X11Surface& surface) {
		surface.Host()->ReadArea(rect, [&](const WindowHost::Pixels& shown, const IntRect& area) {
			surface.Put(shown, area);
			surface.PaintBeyond(shown, rect);
			XFlush(fDisplay);
		});
	});
}

void
X11Connection::ButtonPressed(const XEvent& event)
{
	const XButtonEvent& press = event.xbutton;
	uint32 bit = button_bit(press.button);
	if (bit == 0)
		return;
	WithSurface(press.window, [&](X11Surface& surface) {
		int32 clicks = surface.CountClick(press.button, press.time);
		DisplayBackEnd::PostMouse(surface.Host(), B_MOUSE_DOWN, BPoint(press.x_root, press.y_root),
			buttons_from_state(press.state) | bit, clicks);
	});
}

void
X11Connection::ButtonReleased(const XEvent& event)
{
	const XButtonEvent& release = event.xbutton;
	uint32 bit = button_bit(release.button);
	if (bit == 0)
		return;
	WithSurface(release.window, [&](X11Surface& surface) {
		DisplayBackEnd::PostMouse(surface.Host(), B_MOUSE_UP,
			BPoint(release.x_root, release.y_root), buttons_from_state(release.state) & ~bit, 1);
	});
}

void
X11Connection::PointerMoved(const XEvent& event)
{
	const XMotionEvent& motion = event.xmotion;
	WithSurface(motion.window, [&](X11Surface& surface) {
		DisplayBackEnd::PostMouse(surface.Host(), B_MOUSE_MOVED,
			BPoint(motion.x_root, motion.y_root), buttons_from_state(motion.state), 0);
	});
}

void
X11Connection::KeyPressed(const XEvent& event)
{
	// Xlib asks the server for the keyboard's map at the first look-up and
	// after the map changed, so the key is looked up before the table is
	// taken.
	XKeyEvent key = event.xkey;
	char bytes[16] = {};
	KeySym keysym = 0;
	int length = XLookupString(&key, bytes, sizeof bytes - 1, &keysym, nullptr);
	if (keysym == XK_Return || keysym == XK_KP_Enter)
		strcpy(bytes, "\n");
	else if (keysym == XK_Escape)
		strcpy(bytes, "\x1b");
	else if (length <= 0)
		return;
	// The key's own character, without Shift or Control, for shortcuts.
	KeySym plain = XLookupKeysym(&key, 0);
	int32 rawChar = plain > 0 && plain < 0x100 ? (int32)plain : 0;
	uint32 modifiers = ((key.state & ShiftMask) != 0 ? B_SHIFT_KEY : 0)
		| ((key.state & ControlMask) != 0 ? B_CONTROL_KEY : 0);
	WithSurface(key.window, [&](X11Surface& surface) {
		DisplayBackEnd::PostKey(surface.Host(), bytes, (int32)key.keycode, modifiers, rawChar);
	});
}

void
X11Connection::KeyboardMapChanged(const XEvent& event)
{
	// Xlib keeps the map it read; told of the change, it reads the map
	// again at the next key looked up. (Reading the map through the
	// keyboard extension, it also follows that extension's own events.)
	XMappingEvent mapping = event.xmapping;
	if (mapping.request == MappingKeyboard || mapping.request == MappingModifier)
		XRefreshKeyboardMapping(&mapping);
}

void
X11Connection::ClientMessageCame(const XEvent& event)
{
	const XClientMessageEvent& message = event.xclient;
	if (message.message_type != fWmProtocols || (Atom)message.data.l[0] != fWmDeleteWindow)
		return;
	WithSurface(message.window, &X11Connection::AskToClose);
}

void
X11Connection::AskToClose(X11Surface& surface)
{
	BMessage quit(B_QUIT_REQUESTED);
	surface.Host()->PostMessage(&quit);
}

void
X11Connection::FocusCame(const XEvent& event)
{
	if (event.xfocus.detail == NotifyPointer)
		return;
	WithSurface(event.xfocus.window, [](X11Surface& surface) { surface.Host()->SetActive(true); });
}

void
X11Connection::FocusWent(const XEvent& event)
{
	if (event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior)
		return;
	WithSurface(event.xfocus.window,
		[](X11Surface& surface) { surface.Host()->SetActive(false); });
}

void
X11Connection::Configured(const XEvent& event)
{
	// The content's place on the screen, through whatever frame a window
	// manager put around it, asked before the table is taken.
	Window window = event.xany.window;
	int x = 0, y = 0;
	Window child;
	XTranslateCoordinates(fDisplay, window, fRoot, 0, 0, &x, &y, &child);
	WithSurface(window, [&](X11Surface& surface) {
		surface.Host()->MovedTo(BPoint(x, y));
		surface.Placed(x, y, event.xconfigure.width, event.xconfigure.height);
		surface.Resized(event.xconfigure.width, event.xconfigure.height);
	});
}

void
X11Connection::Mapped(const XEvent& event)
{
	if (fPixels.NeedsInstalling() && !WindowManagerRuns()) {
		// Installing colour maps is a window manager's task; with none, the
		// window's palette would never show.
		XInstallColormap(fDisplay, fPixels.ColorMap());
	}
	// Where the content landed, through whatever frame a window manager put
	// around it, asked before the table is taken.
	Window window = event.xany.window;
	int x = 0, y = 0;
	Window child;
	XTranslateCoordinates(fDisplay, window, fRoot, 0, 0, &x, &y, &child);
	WithSurface(window, [&](X11Surface& surface) {
		surface.Landed(x, y);
		if (!surface.TakeFocusWish())
			return;
		XRaiseWindow(fDisplay, surface.XWindow());
		XSetInputFocus(fDisplay, surface.XWindow(), RevertToParent, CurrentTime);
		XFlush(fDisplay);
	});
}

void
X11Connection::PropertyChanged(const XEvent& event)
{
	const XPropertyEvent& property = event.xproperty;
	if (property.atom != fHints.StateAtom())
		return;
	bool sizing = property.state == PropertyNewValue && fHints.InSizingState(property.window);
	WithSurface(property.window,
		[&](X11Surface& surface) { surface.SizingStateChanged(sizing); });
}

void
X11Connection::Destroyed(const XEvent& event)
{
	// A surface leaves the table before it destroys its server window, so
	// a window destroyed while in the table was destroyed by another client
	// (or went with a window manager's frame that took it along). It cannot
	// be shown again: it counts as closed, as by its close box.
	WithSurface(event.xdestroywindow.window, &X11Connection::AskToClose);
}
