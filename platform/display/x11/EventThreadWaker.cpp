/*
 * Builds one client message for both routes, through the server or straight into the local queue,
 * so a single test recognises either.
 */
#include "EventThreadWaker.h"

EventThreadWaker::EventThreadWaker(Display* display, Window root)
	: fDisplay(display)
	, fWindow(XCreateWindow(display, root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0,
		  nullptr))
	, fMessage(XInternAtom(display, "_VISTREL_WAKE", False))
{
}

EventThreadWaker::~EventThreadWaker()
{
	XDestroyWindow(fDisplay, fWindow);
}

XEvent
EventThreadWaker::WakeUp() const
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = fWindow;
	event.xclient.message_type = fMessage;
	event.xclient.format = 32;
	return event;
}

void
EventThreadWaker::Wake()
{
	XEvent event = WakeUp();
	// No event mask: the event goes to the window's maker, this connection.
	XSendEvent(fDisplay, fWindow, False, 0, &event);
	// XSendEvent() only buffers the request; unflushed, it could stay here while the event thread
	// sleeps on.
	XFlush(fDisplay);
}

void
EventThreadWaker::PutBack()
{
	XEvent event = WakeUp();
	XPutBackEvent(fDisplay, &event);
}

bool
EventThreadWaker::IsWakeUp(const XEvent& event) const
{
	// XEvent is a union: the type is tested first because xclient's fields mean something only for
	// a ClientMessage.
	return event.type == ClientMessage && event.xclient.window == fWindow
		&& event.xclient.message_type == fMessage;
}
