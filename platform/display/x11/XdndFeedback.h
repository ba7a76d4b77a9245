// What a user sees of a drag from one of the process's windows: the pointer
// takes a drag cursor while the drag is on, and an outline of the dragged
// view's size follows the pointer, at the place where the view would land
// (the pointer less the grab's offset within the view).
//
// The outline is a two-pixel frame in alternating black and white pixels
// (seen on any background), made of four thin windows, one for each side,
// that no window manager handles (override-redirect). So it is a frame on
// every server and compositor, with or without the Shape extension, which
// some compositors do not honour for a window's outline. Where the server
// offers the extension, the sides take no input; where it does not, the
// search for a drop target looks past them (IsOutline()).
//
// Thread rules: none of its own; XdndSource calls it under its own mutex,
// from the thread that started the drag or from the display's event thread.
#ifndef VISTREL_XDND_FEEDBACK_H
#define VISTREL_XDND_FEEDBACK_H

#include "SupportDefs.h"

#include <array>

#include <X11/Xlib.h>

class XdndFeedback {
public:
	// At the display's scale N the lines are 2N pixels wide, and the
	// pattern's pixels N × N. Without shapeInput the sides take input as
	// on a server without the Shape extension, whether or not it has it.
	XdndFeedback(Display* display, Window root, int32 scale = 1, bool shapeInput = true);
	~XdndFeedback();

	// The cursor for the pointer grab that a drag holds.
	Cursor DragCursor();
	// Shows the outline of width × height with its top-left corner at the
	// point, or moves it there.
	void ShowOutline(int x, int y, int width, int height);
	// Takes the outline away; nothing is left of it on the server.
	void Hide();
	// Whether the window is one of the outline's sides.
	bool IsOutline(Window window) const;
	// The topmost viewable child of the root at the point other than the
	// outline's sides, or None: what the pointer is over when it is over a
	// side that takes input. A look at every child, for that case alone.
	Window RootChildBelow(int x, int y);

	XdndFeedback(const XdndFeedback&) = delete;
	XdndFeedback& operator=(const XdndFeedback&) = delete;

private:
	// The sides' places within the outline: top, bottom, left, right.
	struct Side {
		int x, y, width, height;
	};
	std::array<Side, 4> Sides(int width, int height) const;

	Display* fDisplay;
	Window fRoot;
	Cursor fCursor = None;
	std::array<Window, 4> fSides = {None, None, None, None};
	int fWidth = 0;
	int fHeight = 0;
	// The lines' width and the pattern's cell, in pixels.
	int fLine;
	int fCell;
	// Whether the server speaks the Shape extension; asked once (0 when
	// it is not to be used).
	int fShape = -1;
};

#endif
