/*
 * Draws the drag outline as a window of its own and supplies the drag cursor. ShowOutline()
 * creates the window when there is none and otherwise just moves and raises it; a change of size
 * goes through Hide() and a new window, because the shape is cut for one size. The cursor is made
 * on demand and kept until the destructor, which needs the display still open.
 */
#include "XdndFeedback.h"

#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>

namespace {

constexpr int kLine = 2;

} // namespace

XdndFeedback::XdndFeedback(Display* display, Window root)
	: fDisplay(display)
	, fRoot(root)
{
}

XdndFeedback::~XdndFeedback()
{
	Hide();
	if (fCursor != None)
		XFreeCursor(fDisplay, fCursor);
}

Cursor
XdndFeedback::DragCursor()
{
	if (fCursor == None)
		fCursor = XCreateFontCursor(fDisplay, XC_fleur);
	return fCursor;
}

void
XdndFeedback::ShowOutline(int x, int y, int width, int height)
{
	// Below 5 pixels a side, the two-pixel frame would leave no hole in the middle.
	if (width < 2 * kLine + 1 || height < 2 * kLine + 1)
		return;
	if (fOutline != None && (width != fWidth || height != fHeight))
		Hide();
	if (fOutline == None) {
		int screen = DefaultScreen(fDisplay);
		// A background of alternating black and white pixels shows on dark
		// and light windows alike.
		Pixmap pattern = XCreatePixmap(fDisplay, fRoot, 2, 2, DefaultDepth(fDisplay, screen));
		GC gc = XCreateGC(fDisplay, pattern, 0, nullptr);
		XSetForeground(fDisplay, gc, BlackPixel(fDisplay, screen));
		XFillRectangle(fDisplay, pattern, gc, 0, 0, 2, 2);
		XSetForeground(fDisplay, gc, WhitePixel(fDisplay, screen));
		XDrawPoint(fDisplay, pattern, gc, 0, 0);
		XDrawPoint(fDisplay, pattern, gc, 1, 1);
		XFreeGC(fDisplay, gc);

		XSetWindowAttributes attributes = {};
		attributes.override_redirect = True;
		attributes.background_pixmap = pattern;
		attributes.save_under = True;
		fOutline = XCreateWindow(fDisplay, fRoot, x, y, width, height, 0, CopyFromParent,
			InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWSaveUnder,
			&attributes);
		// The server keeps the pattern for as long as the window's background uses it, so the
		// client's handle can go now.
		XFreePixmap(fDisplay, pattern);
		if (fOutline == None)
			return;
		fWidth = width;
		fHeight = height;
		// Only the frame shows, and nothing of it takes input.
		XRectangle frame[4] = {
			{0, 0, (unsigned short)width, kLine},
			{0, (short)(height - kLine), (unsigned short)width, kLine},
			{0, kLine, kLine, (unsigned short)(height - 2 * kLine)},
			{(short)(width - kLine), kLine, kLine, (unsigned short)(height - 2 * kLine)},
		};
		// For 100 × 40 the bars are 100 × 2 at y 0 and 38, and 2 × 36 at x 0 and 98. Both shapes
		// are set before mapping, so the window never appears filled in.
		XShapeCombineRectangles(fDisplay, fOutline, ShapeBounding, 0, 0, frame, 4, ShapeSet,
			Unsorted);
		XShapeCombineRectangles(fDisplay, fOutline, ShapeInput, 0, 0, nullptr, 0, ShapeSet,
			Unsorted);
		XMapRaised(fDisplay, fOutline);
		return;
	}
	XMoveWindow(fDisplay, fOutline, x, y);
	XRaiseWindow(fDisplay, fOutline);
}

void
XdndFeedback::Hide()
{
	if (fOutline == None)
		return;
	XDestroyWindow(fDisplay, fOutline);
	fOutline = None;
	fWidth = fHeight = 0;
}
