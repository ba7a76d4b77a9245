// Wakes the display's event thread, which sleeps in XNextEvent() with no
// time-out, through the connection itself: a client message sent to a
// window of the connection's own that nobody else knows and that is never
// mapped. The server hands such an event to the window's maker, so it
// arrives among the connection's other events, in order.
//
// Thread rules: made and destroyed with the connection, while the event
// thread does not run; Wake() from any thread, PutBack() from a thread that
// holds the display, IsWakeUp() on the event thread.
#ifndef VISTREL_EVENT_THREAD_WAKER_H
#define VISTREL_EVENT_THREAD_WAKER_H

#include <X11/Xlib.h>

class EventThreadWaker {
public:
	EventThreadWaker(Display* display, Window root);
	~EventThreadWaker();

	void Wake();
	// The same wake-up put straight into the connection's queue
	// (XPutBackEvent), for a connection through which nothing can be sent
	// any more.
	void PutBack();
	bool IsWakeUp(const XEvent& event) const;

	EventThreadWaker(const EventThreadWaker&) = delete;
	EventThreadWaker& operator=(const EventThreadWaker&) = delete;

private:
	XEvent WakeUp() const;

	Display* fDisplay;
	Window fWindow;
	Atom fMessage;
};

#endif
