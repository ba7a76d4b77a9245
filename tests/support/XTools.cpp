/*
 * Drives and inspects windows on a test's server from outside the application under test. Input
 * and the search by name go through xdotool, run by Run() with DISPLAY set to the server; the rest
 * speaks Xlib over a Connection that lasts for one call. Because that connection is a client of
 * its own, grabs and properties are seen as another program would see them. Window ids are passed
 * between calls as plain numbers, and a window may be gone by the time its id is used.
 */
#include "XTools.h"

#include "ChildProcess.h"
#include "XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <sstream>

namespace {

// How often WaitForWindow() looks for the window.
constexpr long kSearchIntervalNs = 50000000L;

// Monotonic time, so that a change of the system clock neither shortens nor stretches a wait.
long
now_ms()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Xlib's default handler ends the process on an X error, such as a window that has just been
// destroyed. With this one the request merely fails, and the callers see it in the result. The
// handler holds for the whole process, not for one connection.
int
quiet_error(Display*, XErrorEvent*)
{
	return 0;
}

// A connection to the server only, whatever $DISPLAY says.
class Connection {
public:
	// The connection may fail to open; fDisplay is then null, and each user tests *c before its
	// first request.
	explicit Connection(const XvfbServer& server)
	{
		// Has to precede the other Xlib calls here, as it sets up the locking that threads sharing
		// Xlib rely on.
		XInitThreads();
		XSetErrorHandler(&quiet_error);
		fDisplay = XOpenDisplay(server.Name().c_str());
	}
	~Connection()
	{
		if (fDisplay != nullptr)
			XCloseDisplay(fDisplay);
	}
	Display* operator*() const { return fDisplay; }

private:
	Display* fDisplay = nullptr;
};

// Gives the bytes of a property of exactly the type asked for, and an empty string when it is
// missing or has another type. The length of 1024 counts 4-byte units, so up to 4096 bytes are
// read.
std::string
text_property(Display* d, Window w, const char* atomName, Atom type)
{
	Atom actual;
	int format;
	unsigned long count, after;
	unsigned char* data = nullptr;
	std::string text;
	if (XGetWindowProperty(d, w, XInternAtom(d, atomName, False), 0, 1024, False, type, &actual,
			&format, &count, &after, &data)
			== Success
		&& data != nullptr) {
		if (format == 8)
			text.assign(reinterpret_cast<char*>(data), count);
		XFree(data);
	}
	return text;
}

// A property of 32-bit items (longs in Xlib), any type.
std::vector<unsigned long>
long_property(Display* d, Window w, const char* atomName, long maxItems = 1 << 20)
{
	Atom actual;
	int format;
	unsigned long count, after;
	unsigned char* data = nullptr;
	std::vector<unsigned long> items;
	if (XGetWindowProperty(d, w, XInternAtom(d, atomName, False), 0, maxItems, False,
			AnyPropertyType, &actual, &format, &count, &after, &data)
			== Success
		&& data != nullptr) {
		if (format == 32) {
			// Xlib hands out items of format 32 as C longs, which take 8 bytes each on a 64-bit
			// system; reading them as 32-bit numbers would find a zero between any two small
			// values.
			unsigned long* words = reinterpret_cast<unsigned long*>(data);
			items.assign(words, words + count);
		}
		XFree(data);
	}
	return items;
}

std::vector<std::string>
atom_names(Display* d, const std::vector<unsigned long>& atoms)
{
	std::vector<std::string> names;
	for (unsigned long atom : atoms) {
		char* name = XGetAtomName(d, (Atom)atom);
		// An atom without a name still adds an empty string, so names and atoms keep the same
		// positions.
		names.push_back(name != nullptr ? name : "");
		if (name != nullptr)
			XFree(name);
	}
	return names;
}

} // namespace

ChildResult
XTools::Run(const XvfbServer& server, const std::vector<std::string>& argv, int timeoutMs)
{
	return ChildProcess::Run(argv, {"DISPLAY=" + server.Name()}, timeoutMs);
}

bool
XTools::MouseMove(const XvfbServer& server, int x, int y)
{
	// --sync makes xdotool wait until the pointer has moved, so that a Click() after this one
	// lands at the new place: the button calls name no position of their own.
	return Run(server, {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)})
			   .exitCode
		== 0;
}

bool
XTools::Click(const XvfbServer& server, int button)
{
	return Run(server, {"xdotool", "click", std::to_string(button)}).exitCode == 0;
}

bool
XTools::MouseDown(const XvfbServer& server, int button)
{
	return Run(server, {"xdotool", "mousedown", std::to_string(button)}).exitCode == 0;
}

bool
XTools::MouseUp(const XvfbServer& server, int button)
{
	return Run(server, {"xdotool", "mouseup", std::to_string(button)}).exitCode == 0;
}

bool
XTools::Key(const XvfbServer& server, const std::string& key)
{
	return Run(server, {"xdotool", "key", key}).exitCode == 0;
}

std::vector<unsigned long>
XTools::SearchName(const XvfbServer& server, const std::string& name)
{
	// xdotool takes the name as a regular expression. The anchors keep "Vistrel" from matching
	// "Vistrel 2", and characters such as a dot keep their special meaning.
	ChildResult result = Run(server,
		{"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"});
	std::vector<unsigned long> windows;
	std::istringstream lines(result.out);
	unsigned long id;
	// xdotool prints one decimal id a line; nothing found means no output, and so an empty list.
	while (lines >> id)
		windows.push_back(id);
	return windows;
}

bool
XTools::WaitForWindow(const XvfbServer& server, const std::string& name, int timeoutMs,
	unsigned long* window)
{
	long deadline = now_ms() + timeoutMs;
	// Searches before it looks at the clock, so a window already there is found even with a
	// time-out of 0. A search begun before the deadline is finished, so the call can last a little
	// longer than asked.
	do {
		std::vector<unsigned long> found = SearchName(server, name);
		if (!found.empty()) {
			if (window != nullptr)
				*window = found.front();
			return true;
		}
		struct timespec ts = {0, kSearchIntervalNs};
		nanosleep(&ts, nullptr);
	} while (now_ms() < deadline);
	return false;
}

bool
XTools::Geometry(const XvfbServer& server, unsigned long window, WindowGeometry* geometry)
{
	Connection c(server);
	if (*c == nullptr)
		return false;
	XWindowAttributes attributes;
	Window child;
	int x = 0, y = 0;
	// The position in the attributes is relative to the parent, which is a frame once a window
	// manager has reparented the window. Translating the window's own (0, 0) to the root gives the
	// place on the screen: at (1, 20) in a borderless frame at (100, 80), it is (101, 100).
	if (!XGetWindowAttributes(*c, window, &attributes)
		|| !XTranslateCoordinates(*c, window, attributes.root, 0, 0, &x, &y, &child))
		return false;
	geometry->x = x;
	geometry->y = y;
	geometry->width = attributes.width;
	geometry->height = attributes.height;
	return true;
}

// Asks the window to close as a window manager does for its close button. The client decides what
// to do, so a true result does not mean that the window is gone.
bool
XTools::SendDeleteWindow(const XvfbServer& server, unsigned long window)
{
	Connection c(server);
	if (*c == nullptr)
		return false;
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(*c, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = (long)XInternAtom(*c, "WM_DELETE_WINDOW", False);
	event.xclient.data.l[1] = CurrentTime;
	// With an empty event mask the server sends the event to the client that created the window,
	// whatever events that client selected.
	Status sent = XSendEvent(*c, window, False, NoEventMask, &event);
	// Waits until the server has handled the request, before the connection closes.
	XSync(*c, False);
	return sent != 0;
}

// Collects the properties one by one, each on its own terms: one that the window lacks does not
// stop the others. False means only that the server could not be reached. Some fields are written
// only when their property is found, so the caller should pass a fresh struct.
bool
XTools::Properties(const XvfbServer& server, unsigned long window, WindowProperties* p)
{
	Connection c(server);
	if (*c == nullptr)
		return false;
	Display* d = *c;
	p->name = text_property(d, window, "WM_NAME", XA_STRING);
	p->netName = text_property(d, window, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
	XClassHint hint;
	if (XGetClassHint(d, window, &hint)) {
		p->instance = hint.res_name != nullptr ? hint.res_name : "";
		p->className = hint.res_class != nullptr ? hint.res_class : "";
		XFree(hint.res_name);
		XFree(hint.res_class);
	}
	XSizeHints hints;
	long supplied;
	// Only a window that gives both limits counts; with one of them alone the four sizes stay as
	// they were.
	if (XGetWMNormalHints(d, window, &hints, &supplied)
		&& (hints.flags & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize)) {
		p->hasMinMax = true;
		p->minWidth = hints.min_width;
		p->minHeight = hints.min_height;
		p->maxWidth = hints.max_width;
		p->maxHeight = hints.max_height;
	}
	Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
	Atom actual;
	int format;
	unsigned long count, after;
	unsigned char* data = nullptr;
	if (XGetWindowProperty(d, window, motif, 0, 5, False, motif, &actual, &format, &count, &after,
			&data)
			== Success
		&& data != nullptr) {
		long* words = reinterpret_cast<long*>(data);
		// The first word holds flags, and bit 0 says that the second, the functions, is valid;
		// without it that word means nothing.
		if (count >= 2 && (words[0] & 1) != 0) {
			p->hasMotifFunctions = true;
			p->motifFunctions = words[1];
		}
		XFree(data);
	}
	std::vector<unsigned long> pid = long_property(d, window, "_NET_WM_PID", 1);
	// Exactly one item is a process id; a missing property gives 0.
	p->pid = pid.size() == 1 ? (long)pid[0] : 0;
	p->clientMachine = text_property(d, window, "WM_CLIENT_MACHINE", XA_STRING);
	Window owner = None;
	p->transientFor = XGetTransientForHint(d, window, &owner) ? owner : 0;
	p->windowTypes = atom_names(d, long_property(d, window, "_NET_WM_WINDOW_TYPE", 32));
	p->states = atom_names(d, long_property(d, window, "_NET_WM_STATE", 32));
	p->icon = long_property(d, window, "_NET_WM_ICON");
	Atom* protocols = nullptr;
	int protocolCount = 0;
	if (XGetWMProtocols(d, window, &protocols, &protocolCount)) {
		Atom wanted = XInternAtom(d, "WM_DELETE_WINDOW", False);
		for (int i = 0; i < protocolCount; i++)
			p->acceptsDelete = p->acceptsDelete || protocols[i] == wanted;
		XFree(protocols);
	}
	return true;
}

// IsViewable asks for more than the window's own mapping: its ancestors must be mapped too, so a
// mapped window inside an unmapped frame gives false.
bool
XTools::IsMapped(const XvfbServer& server, unsigned long window)
{
	Connection c(server);
	XWindowAttributes attributes;
	return *c != nullptr && XGetWindowAttributes(*c, window, &attributes)
		&& attributes.map_state == IsViewable;
}

// Splits a list of icons laid end to end, each a width, a height and then width * height pixels.
// The words 2, 1, a, b, 1, 1, c give a 2 × 1 icon, move at to 4, and give a 1 × 1 icon that ends
// at 7.
std::vector<IconImage>
XTools::Icons(const std::vector<unsigned long>& words)
{
	std::vector<IconImage> icons;
	size_t at = 0;
	while (at + 2 <= words.size()) {
		IconImage icon;
		icon.width = (int)words[at];
		icon.height = (int)words[at + 1];
		size_t pixels = (size_t)icon.width * icon.height;
		// A size that is not positive or runs past the end makes the whole list invalid: icons
		// already read are dropped as well, so a test does not take half a property for a good
		// one.
		if (icon.width <= 0 || icon.height <= 0 || at + 2 + pixels > words.size())
			return {};
		for (size_t i = 0; i < pixels; i++)
			icon.argb.push_back((uint32_t)words[at + 2 + i]);
		icons.push_back(icon);
		at += 2 + pixels;
	}
	return icons;
}

// Asks the window manager to add or remove one or two states in a single message; two serve for a
// pair that belongs together, such as the vertical and the horizontal maximised state. True means
// the request was sent, not that the manager followed it.
bool
XTools::SendWmState(const XvfbServer& server, unsigned long window, bool add,
	const std::string& first, const std::string& second)
{
	Connection c(server);
	if (*c == nullptr)
		return false;
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(*c, "_NET_WM_STATE", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = add ? 1 : 0;
	event.xclient.data.l[1] = (long)XInternAtom(*c, first.c_str(), False);
	event.xclient.data.l[2] = second.empty() ? 0 : (long)XInternAtom(*c, second.c_str(), False);
	// From a pager: a request the user made.
	event.xclient.data.l[3] = 2;
	// Goes to the root, where the window manager listens with these masks; the window meant is
	// named inside the event.
	Status sent = XSendEvent(*c, DefaultRootWindow(*c), False,
		SubstructureRedirectMask | SubstructureNotifyMask, &event);
	XSync(*c, False);
	return sent != 0;
}

// Finds out by trying: the server refuses a grab while another client holds one. This process's
// own windows count as another client, since they use a different connection.
bool
XTools::PointerGrabbed(const XvfbServer& server)
{
	Connection c(server);
	if (*c == nullptr)
		return false;
	int result = XGrabPointer(*c, DefaultRootWindow(*c), False, ButtonPressMask, GrabModeAsync,
		GrabModeAsync, None, None, CurrentTime);
	// A grab that succeeded shows that the pointer was free, and is given back at once so that the
	// probe does not take the test's input.
	if (result == GrabSuccess)
		XUngrabPointer(*c, CurrentTime);
	XSync(*c, False);
	return result == AlreadyGrabbed || result == GrabFrozen;
}

// The same probe as PointerGrabbed(), for the keyboard. Other refusals, such as a window that is
// not viewable, do not count as a grab.
bool
XTools::KeyboardGrabbed(const XvfbServer& server)
{
	Connection c(server);
	if (*c == nullptr)
		return false;
	int result = XGrabKeyboard(*c, DefaultRootWindow(*c), False, GrabModeAsync, GrabModeAsync,
		CurrentTime);
	if (result == GrabSuccess)
		XUngrabKeyboard(*c, CurrentTime);
	XSync(*c, False);
	return result == AlreadyGrabbed || result == GrabFrozen;
}

// Lists the visible windows that bypass the window manager, as menus and tool tips usually do.
// Only direct children of the root are looked at, in the order XQueryTree() gives them, bottom to
// top.
std::vector<unsigned long>
XTools::OverrideRedirectWindows(const XvfbServer& server)
{
	Connection c(server);
	std::vector<unsigned long> found;
	if (*c == nullptr)
		return found;
	Window root, parent;
	Window* children = nullptr;
	unsigned int count = 0;
	if (!XQueryTree(*c, DefaultRootWindow(*c), &root, &parent, &children, &count))
		return found;
	for (unsigned int i = 0; i < count; i++) {
		XWindowAttributes attributes;
		// A window destroyed since the tree was read fails here and is left out.
		if (XGetWindowAttributes(*c, children[i], &attributes) && attributes.override_redirect
			&& attributes.map_state == IsViewable)
			found.push_back(children[i]);
	}
	if (children != nullptr)
		XFree(children);
	return found;
}

// Climbs from the window to the ancestor directly below the root, which is the window manager's
// frame, or the window itself when nothing reparented it.
bool
XTools::FrameGeometry(const XvfbServer& server, unsigned long window, WindowGeometry* geometry)
{
	Connection c(server);
	if (*c == nullptr)
		return false;
	Window top = window;
	// The bound keeps the climb finite should the tree change while it is read.
	for (int depth = 0; depth < 16; depth++) {
		Window root, parent;
		Window* children = nullptr;
		unsigned int count = 0;
		if (!XQueryTree(*c, top, &root, &parent, &children, &count))
			return false;
		// Only the parent matters here, but Xlib allocates the list of children at each step.
		if (children != nullptr)
			XFree(children);
		// The root itself has no parent, so a climb that starts there stops at once.
		if (parent == root || parent == None)
			break;
		top = parent;
	}
	XWindowAttributes attributes;
	if (!XGetWindowAttributes(*c, top, &attributes))
		return false;
	// No translation is needed, as this window's parent is the root. The position is the outer
	// corner of the border, so the size takes in the border on both sides: 200 wide with a border
	// of 2 gives 204.
	geometry->x = attributes.x;
	geometry->y = attributes.y;
	geometry->width = attributes.width + 2 * attributes.border_width;
	geometry->height = attributes.height + 2 * attributes.border_width;
	return true;
}
