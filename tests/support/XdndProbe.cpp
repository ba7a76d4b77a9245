/*
 * Plays the receiving side of an XDND drag. Open() creates the window, and the proxy if asked, on
 * the caller's thread and then starts Run(), which answers the source's messages, requests the
 * data on a drop and stores it. From then on the threads share the results under fMutex, and the
 * atomic stop flag. Close() sets that flag, joins the thread and only then closes the connections
 * that Run() uses.
 */
#include "XdndProbe.h"

#include "XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace {

constexpr long kVersion = 5;

Display*
display_of(void* connection)
{
	return static_cast<Display*>(connection);
}

void
send(Display* d, Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = to;
	event.xclient.message_type = type;
	// Xlib takes format 32 data as longs, even where a long has 64 bits; the same holds for the
	// properties set in Open().
	event.xclient.format = 32;
	long words[5] = {l0, l1, l2, l3, l4};
	for (int i = 0; i < 5; i++)
		event.xclient.data.l[i] = words[i];
	XSendEvent(d, to, False, NoEventMask, &event);
}

} // namespace

XdndProbe::~XdndProbe()
{
	Close();
}

bool
XdndProbe::Open(const XvfbServer& server, int x, int y, int width, int height, bool withProxy,
	const std::string& type)
{
	XInitThreads();
	Display* d = XOpenDisplay(server.Name().c_str());
	if (d == nullptr)
		return false;
	fDisplay = d;
	fType = type;
	Window root = DefaultRootWindow(d);
	Atom aware = XInternAtom(d, "XdndAware", False);
	Atom proxy = XInternAtom(d, "XdndProxy", False);
	long version = kVersion;

	XSetWindowAttributes attributes = {};
	attributes.background_pixel = WhitePixel(d, DefaultScreen(d));
	attributes.event_mask = PropertyChangeMask;
	Display* owner = d;
	if (withProxy) {
		owner = XOpenDisplay(server.Name().c_str());
		if (owner == nullptr)
			return false;
		fOther = owner;
		// An InputOnly window has no background, so only the event mask is passed: a background
		// pixel would be a BadMatch error. The window stays unmapped, as it only receives messages
		// and property events.
		fProxy = XCreateWindow(d, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
			CopyFromParent, CWEventMask, &attributes);
		XChangeProperty(d, fProxy, aware, XA_ATOM, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(&version), 1);
		// Naming itself lets a source tell a live proxy from a property left behind by a dead one.
		long itself = (long)fProxy;
		XChangeProperty(d, fProxy, proxy, XA_WINDOW, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(&itself), 1);
		// The server keeps no order between two connections, so the proxy must be complete there
		// before the other connection's window names it.
		XSync(d, False);
	}
	fWindow = XCreateWindow(owner, DefaultRootWindow(owner), x, y, width, height, 0,
		CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
	XStoreName(owner, fWindow, "XDND probe");
	if (withProxy) {
		long speaker = (long)fProxy;
		XChangeProperty(owner, fWindow, proxy, XA_WINDOW, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(&speaker), 1);
	} else {
		XChangeProperty(owner, fWindow, aware, XA_ATOM, 32, PropModeReplace,
			reinterpret_cast<unsigned char*>(&version), 1);
	}
	XMapRaised(owner, fWindow);
	XSync(owner, False);
	// Started last: Run() reads the windows, the type and the connection without a lock, so they
	// must be set by now.
	fThread = std::thread([this] { Run(); });
	return true;
}

void
XdndProbe::Close()
{
	// A second call finds no thread to join and null connections, so the destructor may follow an
	// explicit Close().
	fStop = true;
	if (fThread.joinable())
		fThread.join();
	if (fOther != nullptr)
		XCloseDisplay(display_of(fOther));
	if (fDisplay != nullptr)
		XCloseDisplay(display_of(fDisplay));
	fOther = fDisplay = nullptr;
}

std::vector<XdndProbe::Note>
XdndProbe::Notes()
{
	std::lock_guard<std::mutex> locked(fMutex);
	return fNotes;
}

std::vector<char>
XdndProbe::Dropped()
{
	std::lock_guard<std::mutex> locked(fMutex);
	return fDropped;
}

bool
XdndProbe::CameInParts()
{
	std::lock_guard<std::mutex> locked(fMutex);
	return fInParts;
}

int
XdndProbe::CountDrops()
{
	std::lock_guard<std::mutex> locked(fMutex);
	return fDrops;
}

void
XdndProbe::Run()
{
	Display* d = display_of(fDisplay);
	Atom enter = XInternAtom(d, "XdndEnter", False);
	Atom position = XInternAtom(d, "XdndPosition", False);
	Atom leave = XInternAtom(d, "XdndLeave", False);
	Atom drop = XInternAtom(d, "XdndDrop", False);
	Atom status = XInternAtom(d, "XdndStatus", False);
	Atom finished = XInternAtom(d, "XdndFinished", False);
	Atom copy = XInternAtom(d, "XdndActionCopy", False);
	Atom selection = XInternAtom(d, "XdndSelection", False);
	Atom incr = XInternAtom(d, "INCR", False);
	Atom wanted = XInternAtom(d, fType.c_str(), False);
	Atom property = XInternAtom(d, "PROBE_DATA", False);
	// The window of this connection that asks for the data.
	Window requestor = fProxy != 0 ? fProxy : fWindow;
	Window source = None;
	bool inParts = false;
	std::vector<char> parts;

	// The property's value, deleted as it is read; the caller frees it.
	auto take = [&](Atom* type, unsigned long* count) {
		int format = 0;
		unsigned long after = 0;
		unsigned char* value = nullptr;
		// Reading with delete set also tells an INCR sender that the next part may come.
		if (XGetWindowProperty(d, requestor, property, 0, 1 << 24, True, AnyPropertyType, type,
				&format, count, &after, &value)
			!= Success)
			return (unsigned char*)nullptr;
		return value;
	};
	auto finish = [&](bool taken) {
		send(d, source, finished, (long)fWindow, taken ? 1 : 0, taken ? (long)copy : 0, 0, 0);
		XFlush(d);
	};
	while (!fStop) {
		pollfd fd = {ConnectionNumber(d), POLLIN, 0};
		// XPending() comes first because events already in Xlib's queue would not wake poll(). The
		// 20 ms limit bounds how long a stop request goes unseen.
		if (XPending(d) == 0 && poll(&fd, 1, 20) <= 0)
			continue;
		while (XPending(d) > 0) {
			XEvent event;
			XNextEvent(d, &event);
			if (event.type == ClientMessage) {
				const XClientMessageEvent& message = event.xclient;
				char* name = XGetAtomName(d, message.message_type);
				{
					std::lock_guard<std::mutex> locked(fMutex);
					fNotes.push_back(Note{name != nullptr ? name : "", message.window});
				}
				if (name != nullptr)
					XFree(name);
				if (message.message_type == enter || message.message_type == position)
					source = (Window)message.data.l[0];
				if (message.message_type == position) {
					// Bit 1 accepts the drop and bit 2 asks for further positions; with the empty
					// rectangle, the source keeps reporting each move.
					send(d, source, status, (long)fWindow, 1 | 2, 0, 0, (long)copy);
					XFlush(d);
				} else if (message.message_type == drop) {
					// Clears any value left from an earlier transfer before the new one is
					// requested.
					XDeleteProperty(d, requestor, property);
					XConvertSelection(d, selection, wanted, property, requestor,
						(Time)message.data.l[2]);
					XFlush(d);
				}
				(void)leave;
			} else if (event.type == SelectionNotify && event.xselection.property != None) {
				Atom type = None;
				unsigned long count = 0;
				unsigned char* value = take(&type, &count);
				if (type == incr) {
					// The value read here only announces the transfer; the data follows as
					// property changes, so XdndFinished has to wait.
					inParts = true;
					parts.clear();
				} else if (value != nullptr) {
					std::lock_guard<std::mutex> locked(fMutex);
					fDropped.assign(reinterpret_cast<char*>(value),
						reinterpret_cast<char*>(value) + count);
					fInParts = false;
					fDrops++;
				}
				if (value != nullptr)
					XFree(value);
				if (!inParts)
					finish(true);
			} else if (event.type == PropertyNotify && inParts && event.xproperty.atom == property
				&& event.xproperty.state == PropertyNewValue) {
				Atom type = None;
				unsigned long count = 0;
				unsigned char* value = take(&type, &count);
				if (value != nullptr) {
					parts.insert(parts.end(), reinterpret_cast<char*>(value),
						reinterpret_cast<char*>(value) + count);
					XFree(value);
				}
				// An empty part ends the transfer: parts of 4000, 4000 and 500 bytes, then 0, give
				// one drop of 8500 bytes.
				if (count == 0) {
					inParts = false;
					{
						std::lock_guard<std::mutex> locked(fMutex);
						fDropped = parts;
						fInParts = true;
						fDrops++;
					}
					finish(true);
				}
				XFlush(d);
			}
		}
	}
}
