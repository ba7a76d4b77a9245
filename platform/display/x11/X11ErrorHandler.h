// What the X11 back end does with the server's protocol errors, for the
// whole process.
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
// Thread rules: Install() is called by X11Connection::Open() before the
// display is opened, while no other connection of the back end is open (a
// process has one display at a time), so that the handler never runs while
// it writes the program's name. Xlib calls the handler on whichever thread
// reads the error, with that connection's lock held; it makes no request
// and takes no lock of its own.
#ifndef VISTREL_X11_ERROR_HANDLER_H
#define VISTREL_X11_ERROR_HANDLER_H

#include <string>

#include <X11/Xlib.h>

class X11ErrorHandler {
public:
	// Makes Xlib report the process's protocol errors here; the program's
	// name starts every line.
	static void Install(const std::string& programName);

	// Whether the back end expects the error, and keeps silent about it.
	static bool IsExpected(const XErrorEvent& error);
	// The line that reports an error, without its newline: the program's
	// name, the error as Xlib names it, the request (by name for the core
	// protocol, by its major and minor codes for an extension's) and the
	// resource it named.
	static std::string Describe(Display* display, const XErrorEvent& error);

private:
	static int ProtocolError(Display* display, XErrorEvent* error);
};

#endif
