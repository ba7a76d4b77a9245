#include "X11ErrorHandler.h"

#include <signal.h>
#include <stdio.h>

#include <X11/Xlibint.h>
#include <X11/Xproto.h>

namespace {

// The program's name for the lines; written by Install() only, while no
// handler can run (see the header).
char sProgramName[64] = "program";

// Requests of the core protocol have major codes below this; an extension's
// are numbered from here by the server.
constexpr int kFirstExtensionRequest = 128;

} // namespace

void
X11ErrorHandler::Install(const std::string& programName)
{
	snprintf(sProgramName, sizeof sProgramName, "%s", programName.c_str());
	XSetErrorHandler(&X11ErrorHandler::ProtocolError);
	XSetIOErrorHandler(&X11ErrorHandler::IOError);
	// A write to a connection that the server has closed raises SIGPIPE,
	// which would end the process before Xlib could see the connection
	// broken. Unless the program chose what SIGPIPE does, it is ignored:
	// the write fails instead, and Xlib reports the broken connection.
	struct sigaction current = {};
	if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
		signal(SIGPIPE, SIG_IGN);
}

bool
X11ErrorHandler::IsExpected(const XErrorEvent& error)
{
	switch (error.error_code) {
		case BadWindow:
		case BadDrawable:
			return true;
		case BadMatch:
			return error.request_code == X_SetInputFocus;
		default:
			return false;
	}
}

std::string
X11ErrorHandler::Describe(Display* display, const XErrorEvent& error)
{
	// Both texts come from Xlib's own tables, without a request: an error
	// handler may not make one.
	char errorText[160] = {};
	XGetErrorText(display, error.error_code, errorText, sizeof errorText);
	char codes[32];
	snprintf(codes, sizeof codes, "%d.%d", error.request_code, error.minor_code);
	std::string request;
	if (error.request_code < kFirstExtensionRequest) {
		char number[16];
		snprintf(number, sizeof number, "%d", error.request_code);
		char name[80] = {};
		XGetErrorDatabaseText(display, "XRequest", number, "", name, sizeof name);
		if (name[0] != '\0')
			request = std::string(name) + " (" + codes + ")";
	}
	if (request.empty())
		request = codes;
	char resource[32];
	snprintf(resource, sizeof resource, "0x%lx", error.resourceid);
	return std::string(sProgramName) + ": X error " + errorText + " from request " + request
		+ " on resource " + resource;
}

void
X11ErrorHandler::LetOthersIn(Display* display)
{
	XUnlockDisplay(display);
}

void
X11ErrorHandler::ReturnToCaller(Display* display)
{
	// Xlib's internal lock, as its own calls take it (Xlibint.h, the header
	// that Xlib offers for code that works inside it).
	LockDisplay(display);
}

int
X11ErrorHandler::ProtocolError(Display* display, XErrorEvent* error)
{
	if (!IsExpected(*error)) {
		std::string line = Describe(display, *error) + "\n";
		fputs(line.c_str(), stderr);
	}
	return 0;
}

int
X11ErrorHandler::IOError(Display*)
{
	// The connection's exit handler, which Xlib calls next, says what the
	// loss means; Xlib's own handler would print a line of its own and end
	// the process here.
	return 0;
}
