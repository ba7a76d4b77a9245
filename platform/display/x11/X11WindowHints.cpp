/*
 * Writes the window properties that window managers read, from data about the program that is kept
 * once for all windows. Open() has to run first: it stores the display and the names and fetches
 * the atoms that the other functions use. Describe() then writes a window's whole set by way of
 * SetSizeHints(), PutIcons(), SetOwnStates() and SetTitle(), each of which can also be called
 * alone to renew its part. For a window already mapped, InSizingState() reads the state property,
 * and LeaveSizingStates() sends its wishes to the root window. After Open() only the icon words
 * change, under their mutex.
 */
#include "X11WindowHints.h"

#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

// Motif window-manager hints: which functions the frame offers.
constexpr long kMotifHintsFunctions = 1L << 0;
constexpr long kMotifFunctionResize = 1L << 1;
constexpr long kMotifFunctionMove = 1L << 2;
constexpr long kMotifFunctionMinimize = 1L << 3;
constexpr long kMotifFunctionMaximize = 1L << 4;
constexpr long kMotifFunctionClose = 1L << 5;

// _NET_WM_STATE's client message: take the states away.
constexpr long kNetWmStateRemove = 0;
// The message comes from an ordinary program.
constexpr long kSourceApplication = 1;

// The largest icon kept: a window manager wants a few small sizes, and the
// property must fit in one request of any server.
constexpr int32 kMaxIconSide = 256;

} // namespace

void
X11WindowHints::Open(Display* display, const DisplayBackEnd::Program& program)
{
	fDisplay = display;
	fName = program.name.empty() ? "program" : program.name;
	fClassName = program.className.empty() ? fName : program.className;
	// Zero-filled and filled to one byte less than its size, so that a name cut short still ends
	// in a zero. When the call fails, fHost stays empty and Describe() leaves the machine's name
	// out.
	char host[HOST_NAME_MAX + 1] = {};
	if (gethostname(host, sizeof host - 1) == 0)
		fHost = host;

	// Names and places pair up by index: a new atom goes at the same position in both arrays. The
	// assertion below compares only their lengths, not their order.
	const char* names[] = {"_NET_WM_NAME", "UTF8_STRING", "_MOTIF_WM_HINTS", "_NET_WM_WINDOW_TYPE",
		"_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE", "_NET_WM_STATE_MODAL",
		"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_MAXIMIZED_HORZ",
		"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_PID", "_NET_WM_ICON"};
	Atom* atoms[] = {&fNetWmName, &fUtf8String, &fMotifHints, &fNetWmWindowType,
		&fNetWmWindowTypeDialog, &fNetWmState, &fNetWmStateModal, &fNetWmStateSkipTaskbar,
		&fNetWmStateMaximizedHorz, &fNetWmStateMaximizedVert, &fNetWmStateFullscreen, &fNetWmPid,
		&fNetWmIcon};
	constexpr int kCount = sizeof names / sizeof names[0];
	static_assert(kCount == sizeof atoms / sizeof atoms[0], "a place for every atom");
	Atom interned[kCount] = {};
	// One round trip for the whole list. False creates atoms that the server does not know yet, so
	// they are usable even before any window manager has named them.
	XInternAtoms(display, const_cast<char**>(names), kCount, False, interned);
	for (int i = 0; i < kCount; i++)
		*atoms[i] = interned[i];
}

void
X11WindowHints::Describe(Window window, const WindowHost::Look& look, Window owner, BRect frame,
	const char* title)
{
	Display* d = fDisplay;
	SetSizeHints(window, frame, !look.resizable);

	XClassHint classHint;
	classHint.res_name = const_cast<char*>(fName.c_str());
	classHint.res_class = const_cast<char*>(fClassName.c_str());
	XSetClassHint(d, window, &classHint);
	XWMHints wmHints = {};
	wmHints.flags = InputHint | StateHint;
	wmHints.input = True;
	wmHints.initial_state = NormalState;
	XSetWMHints(d, window, &wmHints);

	if (!fHost.empty()) {
		XTextProperty machine;
		char* host = const_cast<char*>(fHost.c_str());
		// The text property is allocated only on success, so it is used and freed only then.
		if (XStringListToTextProperty(&host, 1, &machine) != 0) {
			XSetWMClientMachine(d, window, &machine);
			XFree(machine.value);
		}
	}
	// Xlib reads format 32 items as longs, so the process id is widened first; passing the address
	// of a narrower pid_t would make it read past the value.
	long pid = (long)getpid();
	XChangeProperty(d, window, fNetWmPid, XA_CARDINAL, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(&pid), 1);
	PutIcons(window);

	// A window that offers everything gets no Motif property and keeps the manager's default
	// frame. Otherwise the functions listed are the ones allowed, and moving is always among them.
	// A closable, minimizable window of fixed size gets 4 + 32 + 8 = 44; its zoomable flag counts
	// for nothing, since maximising would resize it.
	if (!look.resizable || !look.zoomable || !look.closable || !look.minimizable) {
		long functions = kMotifFunctionMove;
		if (look.resizable)
			functions |= kMotifFunctionResize;
		if (look.zoomable && look.resizable)
			functions |= kMotifFunctionMaximize;
		if (look.closable)
			functions |= kMotifFunctionClose;
		if (look.minimizable)
			functions |= kMotifFunctionMinimize;
		// The flags word marks only the functions as valid; the three zeros fill the property to
		// its five items.
		long hints[5] = {kMotifHintsFunctions, functions, 0, 0, 0};
		XChangeProperty(d, window, fMotifHints, fMotifHints, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(hints), 5);
	}
	if (look.modal) {
		long dialog = (long)fNetWmWindowTypeDialog;
		XChangeProperty(d, window, fNetWmWindowType, XA_ATOM, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(&dialog), 1);
	}
	if (owner != None) {
		// A window that belongs to another stays above it, and needs no
		// entry of its own in a task bar.
		XSetTransientForHint(d, window, owner);
		SetOwnStates(window, look, owner);
	}
	SetTitle(window, title, look);
}

void
X11WindowHints::SetOwnStates(Window window, const WindowHost::Look& look, Window owner)
{
	// Deleting the property also clears states left from an earlier mapping, such as maximised, so
	// that the window does not start in them again.
	if (owner == None) {
		XDeleteProperty(fDisplay, window, fNetWmState);
		return;
	}
	// One that blocks its owner says so.
	long states[2] = {(long)fNetWmStateSkipTaskbar, (long)fNetWmStateModal};
	// The modal atom stands second, so a count of 1 leaves it out.
	XChangeProperty(fDisplay, window, fNetWmState, XA_ATOM, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(states), look.modal ? 2 : 1);
}

bool
X11WindowHints::InSizingState(Window window)
{
	Atom type = None;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	// Reads at most 64 states and leaves the property in place. A window without the property
	// yields null data and counts as not sized.
	if (XGetWindowProperty(fDisplay, window, fNetWmState, 0, 64, False, XA_ATOM, &type, &format,
			&count, &after, &data)
			!= Success
		|| data == nullptr)
		return false;
	bool sizing = false;
	if (format == 32) {
		// Format 32 properties come as longs in Xlib, whatever a long's
		// size.
		const unsigned long* states = reinterpret_cast<const unsigned long*>(data);
		for (unsigned long i = 0; i < count; i++) {
			Atom state = (Atom)states[i];
			// Any one of the three is enough: a window maximised only in height is in a sizing
			// state too.
			sizing = sizing || state == fNetWmStateMaximizedHorz
				|| state == fNetWmStateMaximizedVert || state == fNetWmStateFullscreen;
		}
	}
	XFree(data);
	return sizing;
}

void
X11WindowHints::SetTitle(Window window, const char* title, const WindowHost::Look& look)
{
	// A null title counts as empty. Both title properties get the same text, so the fallback to
	// the class name shows whichever of them a window manager reads.
	const char* text = title != nullptr ? title : "";
	if (text[0] == '\0' && look.modal)
		text = fClassName.c_str();
	XStoreName(fDisplay, window, text);
	XChangeProperty(fDisplay, window, fNetWmName, fUtf8String, 8, PropModeReplace,
		reinterpret_cast<const unsigned char*>(text), (int)strlen(text));
}

void
X11WindowHints::SetSizeHints(Window window, BRect frame, bool fixed)
{
	XSizeHints* hints = XAllocSizeHints();
	if (hints == nullptr)
		return;
	int width = frame.IntegerWidth();
	int height = frame.IntegerHeight();
	// The position asked for is the content's: static gravity tells a
	// window manager not to shift the window by its frame.
	hints->flags = USPosition | PPosition | PSize | PWinGravity;
	hints->x = (int)frame.left;
	hints->y = (int)frame.top;
	hints->width = width;
	hints->height = height;
	hints->win_gravity = StaticGravity;
	// Equal limits leave no room to resize: a 300 × 200 window gets 300 and 200 as both minimum
	// and maximum. When the program changes a fixed window's size, the hints have to be renewed,
	// or the old limits still stand.
	if (fixed) {
		hints->flags |= PMinSize | PMaxSize;
		hints->min_width = hints->max_width = width;
		hints->min_height = hints->max_height = height;
	}
	XSetWMNormalHints(fDisplay, window, hints);
	XFree(hints);
}

bool
X11WindowHints::SetIcons(const std::vector<DisplayBackEnd::Icon>& icons)
{
	std::vector<unsigned long> words;
	for (const DisplayBackEnd::Icon& icon : icons) {
		// Entries that fail are skipped one by one and the rest are kept. A 16 × 16 icon must
		// bring exactly 256 pixels and then takes 258 words, its width and height first.
		if (icon.width <= 0 || icon.height <= 0 || icon.width > kMaxIconSide
			|| icon.height > kMaxIconSide || icon.argb.size() != (size_t)icon.width * icon.height)
			continue;
		// Format 32 properties travel as longs in Xlib, whatever a long's
		// size.
		words.push_back((unsigned long)icon.width);
		words.push_back((unsigned long)icon.height);
		words.insert(words.end(), icon.argb.begin(), icon.argb.end());
	}
	// The list is built before the lock is taken, so the lock covers little more than a swap. A
	// list with no usable icon still replaces the old one and leaves none kept.
	std::lock_guard<std::mutex> locked(fIconMutex);
	fIconWords.swap(words);
	return !fIconWords.empty();
}

void
X11WindowHints::PutIcons(Window window)
{
	// Held until Xlib has copied the words into its request, since SetIcons() could otherwise swap
	// them away meanwhile.
	std::lock_guard<std::mutex> locked(fIconMutex);
	if (fIconWords.empty()) {
		XDeleteProperty(fDisplay, window, fNetWmIcon);
		return;
	}
	XChangeProperty(fDisplay, window, fNetWmIcon, XA_CARDINAL, 32, PropModeReplace,
		reinterpret_cast<unsigned char*>(fIconWords.data()), (int)fIconWords.size());
}

void
X11WindowHints::LeaveSizingStates(Window window, Window root)
{
	// A mapped window's states are the window manager's to change, so this asks by message instead
	// of writing the property. One message names at most two states: the first carries both
	// maximised ones, the second full screen with its other slot zeroed. The answer comes later,
	// if at all, so the states may still be set when this returns.
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = fNetWmState;
	event.xclient.format = 32;
	event.xclient.data.l[0] = kNetWmStateRemove;
	event.xclient.data.l[1] = (long)fNetWmStateMaximizedHorz;
	event.xclient.data.l[2] = (long)fNetWmStateMaximizedVert;
	event.xclient.data.l[3] = kSourceApplication;
	XSendEvent(fDisplay, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
	event.xclient.data.l[1] = (long)fNetWmStateFullscreen;
	event.xclient.data.l[2] = 0;
	XSendEvent(fDisplay, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}
