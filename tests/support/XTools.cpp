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

long
now_ms()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

int
quiet_error(Display*, XErrorEvent*)
{
	return 0;
}

// A connection to the server only, whatever $DISPLAY says.
class Connection {
public:
	explicit Connection(const XvfbServer& server)
	{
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

std::string
text_property(Display* d, Window w, const char* atomName, Atom type)
{
	Atom actual;
	int format;
	unsigned long count, after;
	unsigned char* data = nullptr;
	std::string text;
	if (XGetWindowProperty(d, w, XInternAtom(d, atomName, False), 0, 1024, False, type, &actual,
			&format, &count, &after, &data) == Success && data != nullptr) {
		if (format == 8)
			text.assign(reinterpret_cast<char*>(data), count);
		XFree(data);
	}
	return text;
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
	return Run(server, {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)})
		.exitCode == 0;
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
	ChildResult result = Run(server, {"xdotool", "search", "--onlyvisible", "--name",
		"^" + name + "$"});
	std::vector<unsigned long> windows;
	std::istringstream lines(result.out);
	unsigned long id;
	while (lines >> id)
		windows.push_back(id);
	return windows;
}

bool
XTools::WaitForWindow(const XvfbServer& server, const std::string& name, int timeoutMs,
	unsigned long* window)
{
	long deadline = now_ms() + timeoutMs;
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
	ChildResult result = Run(server, {"xdotool", "getwindowgeometry", "--shell",
		std::to_string(window)});
	if (result.exitCode != 0)
		return false;
	std::istringstream lines(result.out);
	std::string line;
	int found = 0;
	while (std::getline(lines, line)) {
		size_t equals = line.find('=');
		if (equals == std::string::npos)
			continue;
		std::string key = line.substr(0, equals);
		int value = atoi(line.c_str() + equals + 1);
		if (key == "X") { geometry->x = value; found++; }
		else if (key == "Y") { geometry->y = value; found++; }
		else if (key == "WIDTH") { geometry->width = value; found++; }
		else if (key == "HEIGHT") { geometry->height = value; found++; }
	}
	return found == 4;
}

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
	Status sent = XSendEvent(*c, window, False, NoEventMask, &event);
	XSync(*c, False);
	return sent != 0;
}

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
			&data) == Success && data != nullptr) {
		long* words = reinterpret_cast<long*>(data);
		if (count >= 2 && (words[0] & 1) != 0) {
			p->hasMotifFunctions = true;
			p->motifFunctions = words[1];
		}
		XFree(data);
	}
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

bool
XTools::IsMapped(const XvfbServer& server, unsigned long window)
{
	Connection c(server);
	XWindowAttributes attributes;
	return *c != nullptr && XGetWindowAttributes(*c, window, &attributes)
		&& attributes.map_state == IsViewable;
}
