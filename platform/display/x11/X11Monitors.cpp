/*
 * Turns the server's monitor list into pixel rectangles on the X screen, with the whole screen
 * standing in for an empty list, so a caller gets at least one frame.
 */
#include "X11Monitors.h"

#include <X11/extensions/Xrandr.h>

bool
X11Monitors::Available(Display* display)
{
	int eventBase = 0, errorBase = 0, major = 0, minor = 0;
	return XRRQueryExtension(display, &eventBase, &errorBase)
		&& XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
}

std::vector<BRect>
X11Monitors::Read(Display* display, int screen, bool available)
{
	BRect whole(0, 0, DisplayWidth(display, screen) - 1, DisplayHeight(display, screen) - 1);
	std::vector<BRect> frames;
	int count = 0;
	XRRMonitorInfo* monitors = available
		? XRRGetMonitors(display, RootWindow(display, screen), True, &count)
		: nullptr;
	for (int i = 0; i < count; i++) {
		const XRRMonitorInfo& monitor = monitors[i];
		if (monitor.width <= 0 || monitor.height <= 0)
			continue;
		// BRect edges are inclusive, hence the minus one: a monitor 1920 wide at x 1920 spans 1920
		// to 3839.
		BRect frame(monitor.x, monitor.y, monitor.x + monitor.width - 1,
			monitor.y + monitor.height - 1);
		if (monitor.primary)
			frames.insert(frames.begin(), frame);
		else
			frames.push_back(frame);
	}
	if (monitors != nullptr)
		XRRFreeMonitors(monitors);
	// Without RandR 1.5 count stays 0 and the loop is skipped, so this covers that case too.
	if (frames.empty())
		frames.push_back(whole);
	return frames;
}
