// The private state of a looper, shared by the looper, the application and
// the window code of the platform layer.
//
// Thread rules: lock and queue guard themselves. thread is written once by
// the thread that starts the loop, before the loop runs, and read by any
// thread. handlers, current and quitNow belong to whoever holds the lock
// (the looper's thread while it dispatches).
#ifndef VISTREL_LOOPER_DATA_H
#define VISTREL_LOOPER_DATA_H

#include "Looper.h"
#include "LooperLock.h"
#include "MessageQueue.h"

#include <atomic>
#include <vector>

// Commands that the platform sends to its own loopers.
enum {
	// Ends the loop; sent by Quit() called from another thread.
	kLooperQuitNow = 0x5F514E57, // '_QNW'
	// A window is gone; "thread" is its thread, joined by the application.
	kWindowGone = 0x5F57474E, // '_WGN'
	// Draws the views of a window that asked for it (Invalidate, Show).
	kWindowUpdate = 0x5F555044, // '_UPD'
	// An alert's button was chosen; "index" is the button.
	kAlertChoose = 0x5F414348, // '_ACH'
	// The window system gave a window a new size: "width" and "height" in
	// pixels, for the window to follow.
	kWindowResized = 0x5F575253, // '_WRS'
};

struct VISTREL_HIDDEN BLooper::Data {
	LooperLock lock;
	MessageQueue queue;
	std::atomic<thread_id> thread{-1};
	int32 priority = B_NORMAL_PRIORITY;
	std::vector<BHandler*> handlers;
	BMessage* current = nullptr;
	// Set by Quit() on the looper's own thread; the loop ends after the
	// message being dispatched.
	bool quitNow = false;
	// The application lives on main()'s stack and is never deleted by its
	// loop.
	bool deleteOnQuit = true;
	// Called with the lock held after each dispatched message.
	void (*afterDispatch)(BLooper* looper) = nullptr;
};

#endif
