// The X11 back end's connection to the server, and its event thread.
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
// The event thread sleeps in XNextEvent() with no time-out; the
// connection's end wakes it through the connection (EventThreadWaker).
//
// A window that another client destroys (or that a window manager's frame
// takes along as it goes) is asked to close, as by its close box. A
// connection that breaks (the server ended, or another client had it
// closed) does not end the process, as Xlib would: the thread that finds
// it broken tells the application once, through the function given to
// Open(), and goes on, all its calls on the connection coming back at once;
// the event thread ends there. Protocol errors: X11ErrorHandler.
//
// ReadPointer() answers from a PointerTracker: from the first call on, the
// event thread follows the pointer's raw events (RawPointerEvents), and a
// read asks the server only after a motion, or once the last answer is
// 250 ms old. It asks over a second connection of its own, opened at the
// first call, so that the replies never wake the event thread. Back
// buffers reach a server on this machine through shared memory
// (ShmImageRing), others through the socket.
//
// What window managers are told (X11WindowHints), the visual and colour map
// (X11Visual) and the monitors (X11Monitors) have files of their own; so do
// the windows (X11Surface). A window that may be resized follows a size that
// another client gives it; one that may not asks for its size back, and
// leaves a maximised or full-screen state. Once mapped, a window checks
// where its content landed. Any part of a window beyond its pixels is
// painted in its background. The display's scale (DisplayScale) is chosen
// as the connection opens, from the resources' Xft.dpi and the
// environment.
//
// Thread rules: fWindowsMutex guards the table from server windows to
// surfaces. The event thread holds it to look a surface up and for what it
// tells the surface or its window: a message posted, an exposed part
// repainted from the back buffer (pixels sent; the shared memory ring
// waits for the server only when it is made or wraps round), a request to
// move or map a window. Whatever it asks the server about an event (where
// a window lies, whether a window manager runs, the keyboard's map, a
// window's states, the drag's and the drop's property reads) it asks
// before or after, without the table. A surface leaves the
// table (under it) before it is destroyed, so the event thread never
// reaches a freed window. Lock order: a window's lock, then fWindowsMutex,
// then a back buffer's mutex, then Xlib's own lock. The XDND source's
// mutex is never taken under fWindowsMutex. The pointer tracker's mutex
// and then the pointer connection's are taken last of all, alone with that
// connection's Xlib lock. The icons' mutex (X11WindowHints) is taken alone
// or under fWindowsMutex, with only Xlib's lock under it. The connection is
// made and destroyed by the display (X11Display), after its last surface
// has gone. The function told of a broken connection is called on the
// thread that found it broken, with whatever that thread holds (the table,
// a back buffer, a window's lock); it only posts. fLost makes it once.
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_X11_CONNECTION_H
#define VISTREL_X11_CONNECTION_H

#include "DisplayBackEnd.h"
#include "EventThreadWaker.h"
#include "PointerTracker.h"
#include "RawPointerEvents.h"
#include "X11Visual.h"
#include "X11WindowHints.h"
#include "XdndAtoms.h"
#include "XdndTarget.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <X11/Xlib.h>

class X11Surface;
class XdndSource;

class X11Connection {
public:
	// Opens $DISPLAY for the program and starts the event thread; lost is
	// told when the connection breaks. On failure a line for the user in
	// *failure: B_ENTRY_NOT_FOUND when $DISPLAY is not set, B_IO_ERROR when
	// it cannot be opened, B_UNSUPPORTED when it offers no visual the
	// palette can show on.
	static status_t Open(const DisplayBackEnd::Program& program,
		const DisplayBackEnd::Palette& palette, const DisplayBackEnd::LostFunction& lost,
		X11Connection** connection, std::string* failure);
	// Ends the event thread, then closes the connection.
	~X11Connection();

	Display* XDisplay() const { return fDisplay; }
	int Screen() const { return fScreen; }
	Window Root() const { return fRoot; }
	Visual* XVisual() const { return fVisual; }
	int Depth() const { return fDepth; }
	// The display's scale (DisplayScale), chosen when it opens.
	int32 Scale() const { return fScale; }
	Atom WmDeleteWindow() const { return fWmDeleteWindow; }
	// Whether the connection broke. Xlib keeps the requests made after that
	// in its buffer, never to be sent, and a request that no longer fits
	// there ends the process: the calls that come again and again (a
	// window's pictures, the pointer) ask this first and make none.
	bool IsLost() const { return fLost.load(); }
	bool HasMonitors() const { return fHasMonitors; }
	// The windows' visual and colour map, and what window managers are told
	// about them; both made when the connection opens.
	const X11Visual& Pixels() const { return fPixels; }
	X11WindowHints& Hints() { return fHints; }
	// Whether windows send their pictures through shared memory: set when
	// the connection opens, cleared for good by the first ring whose
	// segment the server cannot use (see ShmImageRing).
	std::atomic<bool>& ShmUsable() { return fShmUsable; }
	// Drag and drop with other clients (and between this process's own
	// windows): made with the connection, gone after the event thread.
	XdndSource& DragSource() { return *fDndSource; }
	XdndTarget& DropTarget() { return *fDndTarget; }

	// A surface joins the table once its server window exists, and leaves it
	// before that window goes.
	void AddSurface(Window window, X11Surface* surface);
	void RemoveSurface(Window window);
	// Puts the icons kept (X11WindowHints::SetIcons) on every window.
	void PutIconsOnWindows();

	// The pointer and its buttons, in screen coordinates.
	PointerTracker::Position ReadPointer();

	X11Connection(const X11Connection&) = delete;
	X11Connection& operator=(const X11Connection&) = delete;

private:
	X11Connection(Display* display, const std::string& name,
		const DisplayBackEnd::LostFunction& lost);

	// Xlib's exit handler for a broken connection, the main one or the
	// pointer's, on the thread that found it broken: tells of the main
	// one's loss, ends the event thread there, and on any other thread
	// leaves the event thread a wake-up, for it to end, and returns.
	static void Broken(Display* display, void* connection);

	static int32 ChooseScale(Display* display);
	void RunEvents();
	// Each event goes to the drag's side, then, when it is for one of the
	// process's windows, to the drop's side, and then to the handler of its
	// type, if it has one.
	void Dispatch(const XEvent& event);
	bool IsOurs(Window window);
	// Calls what with the surface of the server window, under fWindowsMutex
	// so that the surface stays for the call; false when the window is none
	// of the process's. What is called asks nothing of the server.
	template<typename Function>
	bool WithSurface(Window window, Function&& what);
	// The same with the surface's host, for the drop's side.
	bool WithHost(Window window, const XdndTarget::HostCall& what);

	// The handlers, one per type of event on the process's windows; what
	// they ask of the server they ask before or after the surface's look-up.
	using Handler = void (X11Connection::*)(const XEvent& event);
	static const std::array<Handler, LASTEvent> kHandlers;
	void Exposed(const XEvent& event);
	void ButtonPressed(const XEvent& event);
	void ButtonReleased(const XEvent& event);
	void PointerMoved(const XEvent& event);
	void KeyPressed(const XEvent& event);
	// For any window: another client changed the keyboard's map.
	void KeyboardMapChanged(const XEvent& event);
	// The close box.
	void ClientMessageCame(const XEvent& event);
	// A window destroyed by another client.
	void Destroyed(const XEvent& event);
	// Posts the window the close box's B_QUIT_REQUESTED.
	static void AskToClose(X11Surface& surface);
	void FocusCame(const XEvent& event);
	void FocusWent(const XEvent& event);
	void Configured(const XEvent& event);
	void Mapped(const XEvent& event);
	// The window manager's states of a window (_NET_WM_STATE).
	void PropertyChanged(const XEvent& event);

	// Whether a window manager runs (owns WM_S<screen>): without one, a
	// window whose colour map must be installed installs it itself.
	bool WindowManagerRuns();
	// The connection for pointer queries; the main one when a second cannot
	// be opened. The caller holds fPointerMutex.
	Display* PointerDisplay();
	// One round trip for the pointer, for the tracker.
	bool QueryPointer(PointerTracker::Position* position);

	Display* fDisplay;
	// The display's name, as $DISPLAY gave it, for the line of its loss.
	std::string fName;
	// Told once when the connection breaks; fixed once made.
	DisplayBackEnd::LostFunction fLostFunction;
	std::atomic<bool> fLost{false};
	int fScreen = 0;
	Window fRoot = 0;
	Visual* fVisual = nullptr;
	int fDepth = 0;
	int32 fScale = 1;
	Atom fWmProtocols = 0;
	Atom fWmDeleteWindow = 0;
	X11Visual fPixels;
	X11WindowHints fHints;
	bool fHasMonitors = false;
	Atom fWmSelection = 0;

	std::mutex fWindowsMutex;
	std::map<Window, X11Surface*> fWindows;

	// The event thread sleeps in XNextEvent() until an event comes; the
	// destructor wakes it through the connection to end it. The waker is
	// made before the event thread starts and deleted after it has ended;
	// Broken() uses it on the thread that found the connection broken.
	std::thread fEventThread;
	EventThreadWaker* fWaker = nullptr;
	std::atomic<bool> fStop{false};

	std::atomic<bool> fShmUsable{false};

	// Pointer queries go over a connection of their own, opened at the
	// first query and closed with the display: a reply on the main
	// connection would wake the event thread, which reads everything that
	// comes there. fPointerMutex guards the two fields below and is held
	// across the query; nothing else is taken under it but that
	// connection's Xlib lock.
	std::mutex fPointerMutex;
	Display* fPointerDisplay = nullptr;
	bool fPointerOpenTried = false;
	// Set by Broken() for the pointer's connection, which may go alone.
	std::atomic<bool> fPointerLost{false};
	// What ReadPointer() answers from: raw events on the main connection,
	// selected at the first call, tell the tracker when to ask again.
	std::once_flag fRawPointerOnce;
	RawPointerEvents fRawPointer;
	PointerTracker fPointer{
		[this](PointerTracker::Position* position) { return QueryPointer(position); }};

	XdndAtoms fDndAtoms;
	XdndSource* fDndSource = nullptr;
	XdndTarget* fDndTarget = nullptr;
};

#endif
