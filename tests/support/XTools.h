// Driving and inspecting a test's own X server: xdotool runs (pointer,
// clicks, keys, window search and geometry) and a few direct Xlib requests
// that xdotool lacks (the close box's WM_DELETE_WINDOW, window properties).
//
// Every call names the server it talks to and never uses the environment's
// $DISPLAY; every program run is bounded by a time-out and reaped.
//
// Thread rules: none of their own; each call opens and closes what it uses.
#ifndef VISTREL_X_TOOLS_H
#define VISTREL_X_TOOLS_H

#include "ChildProcess.h"

#include <stdint.h>

#include <string>
#include <vector>

class XvfbServer;

struct WindowGeometry {
	int x = 0;
	int y = 0;
	int width = 0;
	int height = 0;
};

// Size hints and identity of a server window, as a window manager sees them.
struct WindowProperties {
	std::string name;       // WM_NAME
	std::string netName;    // _NET_WM_NAME
	std::string instance;   // WM_CLASS, first part
	std::string className;  // WM_CLASS, second part
	bool hasMinMax = false; // WM_NORMAL_HINTS min and max size given
	int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
	bool hasMotifFunctions = false;
	long motifFunctions = 0;              // _MOTIF_WM_HINTS functions word
	bool acceptsDelete = false;           // WM_PROTOCOLS holds WM_DELETE_WINDOW
	long pid = 0;                         // _NET_WM_PID, 0 when missing
	std::string clientMachine;            // WM_CLIENT_MACHINE
	unsigned long transientFor = 0;       // WM_TRANSIENT_FOR, 0 when missing
	std::vector<std::string> windowTypes; // _NET_WM_WINDOW_TYPE, by name
	std::vector<std::string> states;      // _NET_WM_STATE, by name
	// _NET_WM_ICON's words: width, height and the ARGB pixels, for each size.
	std::vector<unsigned long> icon;
};

// One size of a window's _NET_WM_ICON.
struct IconImage {
	int width = 0;
	int height = 0;
	std::vector<uint32_t> argb;
};

class XTools {
public:
	// A bound for one run of xdotool.
	static constexpr int kRunTimeoutMs = 10000;

	// Runs argv[0] (looked up in $PATH) with DISPLAY set to the server.
	static ChildResult Run(const XvfbServer& server, const std::vector<std::string>& argv,
		int timeoutMs = kRunTimeoutMs);

	// xdotool.
	static bool MouseMove(const XvfbServer& server, int x, int y);
	static bool Click(const XvfbServer& server, int button = 1);
	static bool MouseDown(const XvfbServer& server, int button = 1);
	static bool MouseUp(const XvfbServer& server, int button = 1);
	static bool Key(const XvfbServer& server, const std::string& key);
	// Windows whose name matches the pattern exactly (xdotool search --name).
	static std::vector<unsigned long> SearchName(const XvfbServer& server,
		const std::string& name);
	// Waits (bounded) for a mapped window of that name.
	static bool WaitForWindow(const XvfbServer& server, const std::string& name, int timeoutMs,
		unsigned long* window);
	// The window's content position on the screen and its size, inside
	// any frame that a window manager put around it.
	static bool Geometry(const XvfbServer& server, unsigned long window, WindowGeometry* geometry);

	// Xlib.
	// Sends the close box's message, WM_PROTOCOLS / WM_DELETE_WINDOW.
	static bool SendDeleteWindow(const XvfbServer& server, unsigned long window);
	static bool Properties(const XvfbServer& server, unsigned long window,
		WindowProperties* properties);
	// True while the window exists and is mapped.
	static bool IsMapped(const XvfbServer& server, unsigned long window);
	// The sizes in a _NET_WM_ICON's words; empty when they do not add up.
	static std::vector<IconImage> Icons(const std::vector<unsigned long>& words);
	// Asks the window manager to add (or remove) states of the window, as a
	// pager or a frame's button does (_NET_WM_STATE client message).
	static bool SendWmState(const XvfbServer& server, unsigned long window, bool add,
		const std::string& first, const std::string& second = "");
	// Whether some client holds the pointer or the keyboard grabbed: a grab
	// of this connection's own fails.
	static bool PointerGrabbed(const XvfbServer& server);
	static bool KeyboardGrabbed(const XvfbServer& server);
	// The root's mapped children that bypass the window manager
	// (override-redirect), outside the window manager's own.
	static std::vector<unsigned long> OverrideRedirectWindows(const XvfbServer& server);
	// The window's top-level frame on the screen: the window itself, or the
	// window manager's frame around it (the root's child that holds it).
	static bool FrameGeometry(const XvfbServer& server, unsigned long window,
		WindowGeometry* geometry);
};

#endif
