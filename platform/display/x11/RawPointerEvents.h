// The pointer's raw events through XInput 2, selected on the root window:
// one for every motion of a pointing device and every button, whatever
// window the pointer is over and whichever client holds a grab (with XInput
// 2.1 and later). The event thread hands them to the PointerTracker.
//
// Thread rules: Select() is called once, by any thread, before Matches()
// can be true; Matches() is called by the event thread. The opcode is an
// atomic, set once.
#ifndef VISTREL_RAW_POINTER_EVENTS_H
#define VISTREL_RAW_POINTER_EVENTS_H

#include <X11/Xlib.h>

#include <atomic>

class RawPointerEvents {
public:
	// Selects the raw events on the root window and waits until the server
	// has carried that out; false when it has no XInput 2.
	bool Select(Display* display, Window root);
	// True for a raw motion or button event.
	bool Matches(const XEvent& event) const;

private:
	std::atomic<int> fOpcode{-1};
};

#endif
