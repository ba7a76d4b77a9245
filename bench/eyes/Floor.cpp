/*
 * Maps a name to one of three endless loops and runs it in the calling process. The sleepers are
 * chosen before any display is opened, so they need no X server, while the other loops share the
 * connection that Run() makes first. An unknown name gives 2, but only once the display has
 * opened; without a display it gives 1.
 */
#include "Floor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

constexpr long kTickNs = 30000000L;

void
sleep_one_tick()
{
	struct timespec tick = {0, kTickNs};
	// Flags of 0 make this a relative sleep, so a loop's period is 30 ms plus the time its own
	// work takes.
	clock_nanosleep(CLOCK_MONOTONIC, 0, &tick, nullptr);
}

void
query_pointer(Display* display)
{
	Window root, child;
	int rootX, rootY, x, y;
	unsigned int mask;
	XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y,
		&mask);
}

int
sleepers()
{
	std::vector<std::thread> threads;
	for (int i = 0; i < 2; i++) {
		threads.emplace_back([] {
			for (;;)
				sleep_one_tick();
		});
	}
	// Neither thread leaves its loop, so the first join blocks for good.
	for (std::thread& thread : threads)
		thread.join();
	return 0;
}

int
polling(Display* display)
{
	for (;;) {
		query_pointer(display);
		sleep_one_tick();
	}
}

int
tracking(Display* display)
{
	int screen = DefaultScreen(display);
	Visual* visual = DefaultVisual(display, screen);
	int depth = DefaultDepth(display, screen);
	XSetWindowAttributes attributes = {};
	attributes.background_pixmap = None;
	attributes.override_redirect = True;
	Window window = XCreateWindow(display, DefaultRootWindow(display), 100, 100, 206, 107, 0,
		depth, InputOutput, visual, CWBackPixmap | CWOverrideRedirect, &attributes);
	GC gc = XCreateGC(display, window, 0, nullptr);
	XMapWindow(display, window);
	XShmSegmentInfo segment = {};
	XImage* image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &segment, 200, 100);
	if (image == nullptr)
		return 1;
	segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * image->height,
		IPC_CREAT | 0600);
	segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
	segment.readOnly = True;
	if (segment.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(display, &segment))
		return 1;
	// XShmAttach() only queues its request. The sync makes the server attach before the segment is
	// marked for removal; once marked, it vanishes with the last detach, so killing the process
	// leaves no segment behind.
	XSync(display, False);
	shmctl(segment.shmid, IPC_RMID, nullptr);
	std::vector<char> canvas(100 * 100);
	for (;;) {
		query_pointer(display);
		memset(canvas.data(), 0, canvas.size());
		XShmPutImage(display, window, gc, image, 0, 0, 0, 0, 200, 100, False);
		XFlush(display);
		sleep_one_tick();
	}
}

}

int
Floor::Run(const std::string& name)
{
	if (name == "sleepers")
		return sleepers();
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr) {
		fprintf(stderr, "eyes-cpu-bench: the floor cannot open $DISPLAY\n");
		return 1;
	}
	if (name == "polling")
		return polling(display);
	if (name == "tracking")
		return tracking(display);
	fprintf(stderr, "eyes-cpu-bench: no floor named %s\n", name.c_str());
	return 2;
}
