// What the X11 back end tells window managers about its windows, in the
// properties of the ICCCM and of the extended window-manager hints:
// - the program: WM_CLASS (the executable's name and the application's
//   class), _NET_WM_PID with WM_CLIENT_MACHINE (so that a window manager can
//   end a program that hangs) and _NET_WM_ICON;
// - the window: its title, its type, the window it belongs to
//   (WM_TRANSIENT_FOR) with the states that go with that (modal, no entry of
//   its own in a task bar), the functions its frame offers (_MOTIF_WM_HINTS);
// - its place and size (WM_NORMAL_HINTS): a window that may not be resized
//   asks for its size as both the smallest and the largest, so that window
//   managers offer neither resizing nor maximising.
//
// Thread rules: Open() fills the atoms and the program's name and class
// once, on the thread that opens the connection; they are only read after.
// The icon is guarded by fIconMutex, which is taken alone (Xlib's own lock
// under it). The other functions take no lock of their own and may be
// called from any thread (the window's, or the display's event thread).
#ifndef VISTREL_X11_WINDOW_HINTS_H
#define VISTREL_X11_WINDOW_HINTS_H

#include "DisplayBackEnd.h"
#include "WindowHost.h"

#include <mutex>
#include <string>
#include <vector>

#include <X11/Xlib.h>

class X11WindowHints {
public:
	void Open(Display* display, const DisplayBackEnd::Program& program);

	// All of the above for a window that is not mapped yet; owner is the
	// window it belongs to, or None.
	void Describe(Window window, const WindowHost::Look& look, Window owner, BRect frame,
		const char* title);
	// The title shown; a dialog (an alert) whose title is empty shows the
	// program's class name, so that title bars and window lists say whose
	// it is.
	void SetTitle(Window window, const char* title, const WindowHost::Look& look);
	// The content's place and size; fixed asks for exactly that size.
	void SetSizeHints(Window window, BRect frame, bool fixed);

	// Keeps the icons for the windows described from now on; false when
	// none of them is usable (empty, or its pixels do not match its size).
	bool SetIcons(const std::vector<DisplayBackEnd::Icon>& icons);
	// Puts the icons kept on the window (or takes its icon away when none).
	void PutIcons(Window window);

	// Asks the window manager to take the window out of the states that
	// size it (maximised, full screen): the size a window that may not be
	// resized wants back.
	void LeaveSizingStates(Window window, Window root);
	// Whether the window manager holds the window in a state that sizes it,
	// as _NET_WM_STATE says (a round trip).
	bool InSizingState(Window window);
	// Gives _NET_WM_STATE the states that the window starts with (those of
	// a window that belongs to another), for a window not mapped.
	void SetOwnStates(Window window, const WindowHost::Look& look, Window owner);
	Atom StateAtom() const { return fNetWmState; }

	const std::string& ClassName() const { return fClassName; }

private:
	Display* fDisplay = nullptr;
	std::string fName;
	std::string fClassName;
	std::string fHost;

	Atom fNetWmName = None;
	Atom fUtf8String = None;
	Atom fMotifHints = None;
	Atom fNetWmWindowType = None;
	Atom fNetWmWindowTypeDialog = None;
	Atom fNetWmState = None;
	Atom fNetWmStateModal = None;
	Atom fNetWmStateSkipTaskbar = None;
	Atom fNetWmStateMaximizedHorz = None;
	Atom fNetWmStateMaximizedVert = None;
	Atom fNetWmStateFullscreen = None;
	Atom fNetWmPid = None;
	Atom fNetWmIcon = None;

	std::mutex fIconMutex;
	// _NET_WM_ICON's words: width, height, then the pixels, for each size.
	std::vector<unsigned long> fIconWords;
};

#endif
