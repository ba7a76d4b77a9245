// What a user sees of a drag from one of the process's windows: the pointer
// takes a drag cursor while the drag is on, and an outline of the dragged
// view's size follows the pointer, at the place where the view would land
// (the pointer less the grab's offset within the view).
//
// The outline is a window of its own that no window manager handles
// (override-redirect), shaped to a two-pixel frame in black and white (seen
// on any background) and with no input shape, so that the pointer and the
// search for a drop target go through it to the windows below.
//
// Thread rules: none of its own; XdndSource calls it under its own mutex,
// from the thread that started the drag or from the display's event thread.
#ifndef VISTREL_XDND_FEEDBACK_H
#define VISTREL_XDND_FEEDBACK_H

#include <X11/Xlib.h>

class XdndFeedback {
public:
	XdndFeedback(Display* display, Window root);
	~XdndFeedback();

	// The cursor for the pointer grab that a drag holds.
	Cursor DragCursor();
	// Shows the outline of width × height with its top-left corner at the
	// point, or moves it there.
	void ShowOutline(int x, int y, int width, int height);
	// Takes the outline away; nothing is left of it on the server.
	void Hide();
	// The outline's window, None while there is none.
	Window OutlineWindow() const { return fOutline; }

	XdndFeedback(const XdndFeedback&) = delete;
	XdndFeedback& operator=(const XdndFeedback&) = delete;

private:
	Display* fDisplay;
	Window fRoot;
	Cursor fCursor = None;
	Window fOutline = None;
	int fWidth = 0;
	int fHeight = 0;
};

#endif
