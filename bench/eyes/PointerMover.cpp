/*
 * Start() launches a thread that sends one fake motion per step, and Stop() clears the flag and
 * joins, waiting out the current step's sleep.
 */
#include "PointerMover.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <math.h>
#include <time.h>

void
PointerMover::Start(int centreX, int centreY, int radius)
{
	// Assigning to a std::thread that is still joinable would end the process, so an earlier run
	// is joined first.
	Stop();
	fRunning = true;
	fThread = std::thread([this, centreX, centreY, radius] {
		Display* display = XOpenDisplay(fDisplay.c_str());
		if (display == nullptr)
			return;
		// Steps on an absolute grid, so that the harness's own time does not
		// stretch the interval.
		struct timespec next;
		clock_gettime(CLOCK_MONOTONIC, &next);
		for (int step = 0; fRunning; step++) {
			double angle = step * 0.2;
			XTestFakeMotionEvent(display, -1, centreX + (int)(radius * cos(angle)),
				centreY + (int)(radius * sin(angle)), CurrentTime);
			XFlush(display);
			next.tv_nsec += kIntervalMs * 1000000L;
			// A step is under a second, so one carry is enough: 980000000 + 30000000 becomes
			// 10000000 and one second more.
			if (next.tv_nsec >= 1000000000L) {
				next.tv_nsec -= 1000000000L;
				next.tv_sec++;
			}
			clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
		}
		XCloseDisplay(display);
	});
}

void
PointerMover::Stop()
{
	fRunning = false;
	if (fThread.joinable())
		fThread.join();
}
