// The monitors that show parts of an X screen, as RandR 1.5 lists them
// (xrandr --listmonitors), the primary one first; the whole screen when the
// server has no RandR 1.5 or lists no monitor.
//
// Thread rules: none of its own; Read() makes its requests on the
// connection it is given, from any thread (the connection is opened with
// XInitThreads).
#ifndef VISTREL_X11_MONITORS_H
#define VISTREL_X11_MONITORS_H

#include "Rect.h"

#include <vector>

#include <X11/Xlib.h>

class X11Monitors {
public:
	// Whether the server speaks RandR 1.5; asked once, when the connection
	// opens.
	static bool Available(Display* display);
	static std::vector<BRect> Read(Display* display, int screen, bool available);
};

#endif
