// The X11 display back end, through Xlib.
//
// One main connection per process, opened with XInitThreads() so that any
// thread may make requests on it (window threads flushing their back
// buffers). One event thread reads the connection and turns events into
// messages for the windows: mouse and keys, the close box (WM_DELETE_WINDOW,
// as B_QUIT_REQUESTED), focus (the window's active flag) and moves (the
// window's frame). Exposed parts are repainted by the event thread itself
// from the window's back buffer, so a window whose thread is busy still
// repaints and views are not asked to draw.
//
// The event thread sleeps in XNextEvent() with no time-out; the display's
// end wakes it through the connection (EventThreadWaker).
//
// GetPointer() answers from a PointerTracker: from the first call on, the
// event thread follows the pointer's raw events (RawPointerEvents), and a
// read asks the server only after a motion, or once the last answer is
// 250 ms old. It asks over a second connection of its own, opened at the
// first call, so that the replies never wake the event thread. Back
// buffers reach a server on this machine through shared memory
// (ShmImageRing), others through the socket.
//
// What window managers are told (X11WindowHints), the visual and colour map
// (X11Visual) and the monitors (X11Monitors) have files of their own. A
// window that may not be resized asks for its size back when another client
// changes it, and any part of a window beyond its pixels is painted in its
// background.
//
// Thread rules: Connection::windowsMutex guards the table from server windows
// to surfaces; the event thread holds it while it handles an event, and a
// surface leaves the table (under it) before it is destroyed, so the event
// thread never reaches a freed window. Lock order: a window's lock, then
// Connection::windowsMutex, then a back buffer's mutex, then Xlib's own lock.
// The pointer tracker's mutex and then the pointer connection's are taken last
// of all, alone with that connection's Xlib lock. The icons' mutex
// (X11WindowHints) is taken alone or under Connection::windowsMutex, with only
// Xlib's lock under it.
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_X11_DISPLAY_H
#define VISTREL_X11_DISPLAY_H

#include "DisplayBackEnd.h"

#include <string>

class X11Display : public DisplayBackEnd {
public:
	// Opens $DISPLAY for the program; on failure a line for the user in
	// *failure. The palette fills the colour map of a display that has no
	// TrueColor visual (see X11Visual).
	static status_t Create(const Program& program, const Palette& palette,
		DisplayBackEnd** display, std::string* failure);

	~X11Display() override;
	const char* Name() const override;
	BRect ScreenFrame() const override;
	std::vector<BRect> MonitorFrames() const override;
	void SetIcons(const std::vector<Icon>& icons) override;
	DisplayWindow* CreateWindow(WindowHost* host) override;
	void GetPointer(BPoint* where, uint32* buttons) override;
	// XDND; see XdndSource and XdndTarget.
	status_t StartDrag(DisplayWindow* source, const void* data, size_t size, BPoint offset,
		BRect bounds) override;
	bool RenderFallbackText(const char* text, TextMask* mask) override;

	// Platform-internal: the private state and a server window.
	struct Connection;
	class Surface;

private:
	explicit X11Display(Connection* connection);

	Connection* fConnection;
};

#endif
