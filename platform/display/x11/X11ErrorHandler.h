// What the X11 back end does with the errors that Xlib reports, for the
// whole process: the server's protocol errors, and a connection that
// breaks.
//
// A protocol error comes back some time after the request that caused it.
// The back end expects a few and keeps silent about them: a request on a
// window that has gone meanwhile (BadWindow, or BadDrawable for drawing into
// it: one of the program's windows that another client destroyed, another
// client's window in a drag and drop, a window being destroyed while its
// last picture is on the way), and the focus given to a window that is no
// longer viewable (BadMatch from SetInputFocus, a race with its unmapping).
// Any other error is a fault of the back end or of the server: it is
// reported in one line on standard error, naming the error and the request,
// and the program runs on.
//
// A broken connection (the server ended, or another client had the
// connection closed) is Xlib's I/O error. The process-wide handler set here
// says nothing and returns, so that Xlib does not end the process (nor does
// SIGPIPE, which a program that left it as it was then ignores); each
// connection's own exit handler (X11Connection) decides what follows, and
// either returns (the two calls below) or ends its thread.
//
// Thread rules: Install() is called by X11Connection::Open() before the
// display is opened, while no other connection of the back end is open (a
// process has one display at a time), so that the handlers never run
// while it writes the program's name. Xlib calls the handlers on whichever
// thread reads the error, with that connection's lock held; they make no
// request and take no lock of their own.
#ifndef VISTREL_X11_ERROR_HANDLER_H
#define VISTREL_X11_ERROR_HANDLER_H

#include <string>

#include <X11/Xlib.h>

class X11ErrorHandler {
public:
	// Makes Xlib report the process's protocol errors and broken
	// connections here; the program's name starts every line.
	static void Install(const std::string& programName);

	// Whether the back end expects the error, and keeps silent about it.
	static bool IsExpected(const XErrorEvent& error);
	// The line that reports an error, without its newline: the program's
	// name, the error as Xlib names it, the request (by name for the core
	// protocol, by its major and minor codes for an extension's) and the
	// resource it named.
	static std::string Describe(Display* display, const XErrorEvent& error);

	// For a connection's exit handler (XSetIOErrorExitHandler), which Xlib
	// calls on the thread that found the connection broken, expecting the
	// process to end there. LetOthersIn() comes first: it gives up the hold
	// on the display that Xlib took for that thread (XLockDisplay's), which
	// would keep every other thread's call on the connection waiting for
	// good; their calls then come back at once, finding it broken. A
	// handler that returns calls ReturnToCaller() last: Xlib gave the
	// display's own mutex back before it called the handler, and the call
	// that found the connection broken gives it back again once the handler
	// returns, so it is taken for that call to give back. A thread that
	// ends in the handler does not call the second.
	static void LetOthersIn(Display* display);
	static void ReturnToCaller(Display* display);

private:
	static int ProtocolError(Display* display, XErrorEvent* error);
	static int IOError(Display* display);
};

#endif
