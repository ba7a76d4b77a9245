/*
 * Shows the outline of a drag as four border windows and supplies the drag's cursor. ShowOutline()
 * makes the windows, moves them on later calls and makes them anew when the size changes; Hide()
 * destroys them. The first entry of fSides tells whether an outline exists. IsOutline() and
 * RootChildBelow() let a search by position look past the sides. The destructor still talks to the
 * server, so the display has to outlive the object.
 */
#include "XdndFeedback.h"

#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>

namespace {

constexpr int kLine = 2;

// A tile of 2 × 2 cells of black and white, each cell × cell pixels, white
// where the cell's column and row are both even or both odd, or the other
// way round (inverse), so that a side that starts at an odd cell within the
// outline goes on with the outline's pattern.
Pixmap
make_pattern(Display* display, Window root, int cell, bool inverse)
{
	int screen = DefaultScreen(display);
	// A background pixmap must have the depth of its window, and the sides take theirs from the
	// root. The caller frees the pixmap.
	Pixmap pattern = XCreatePixmap(display, root, 2 * cell, 2 * cell,
		DefaultDepth(display, screen));
	GC gc = XCreateGC(display, pattern, 0, nullptr);
	XSetForeground(display, gc, BlackPixel(display, screen));
	XFillRectangle(display, pattern, gc, 0, 0, 2 * cell, 2 * cell);
	XSetForeground(display, gc, WhitePixel(display, screen));
	XFillRectangle(display, pattern, gc, inverse ? cell : 0, 0, cell, cell);
	XFillRectangle(display, pattern, gc, inverse ? 0 : cell, cell, cell, cell);
	XFreeGC(display, gc);
	return pattern;
}

} // namespace

// A scale below 1 counts as 1; scale 2 gives lines of 4 pixels and cells of 2.
XdndFeedback::XdndFeedback(Display* display, Window root, int32 scale, bool shapeInput)
	: fDisplay(display)
	, fRoot(root)
	, fLine(kLine * (scale > 0 ? scale : 1))
	, fCell(scale > 0 ? scale : 1)
	, fShape(shapeInput ? -1 : 0)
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

std::array<XdndFeedback::Side, 4>
XdndFeedback::Sides(int width, int height) const
{
	// Top and bottom take the full width and the other two fit between them, so no corner is
	// covered twice. At 100 × 60 with 2-pixel lines, the right side lies at 98, 2 and is 56 high.
	return {Side{0, 0, width, fLine}, Side{0, height - fLine, width, fLine},
		Side{0, fLine, fLine, height - 2 * fLine},
		Side{width - fLine, fLine, fLine, height - 2 * fLine}};
}

void
XdndFeedback::ShowOutline(int x, int y, int width, int height)
{
	// Left and right need a height of at least 1, as the server refuses a window of size zero.
	// With 2-pixel lines the smallest outline is 5 × 5.
	if (width < 2 * fLine + 1 || height < 2 * fLine + 1)
		return;
	// Hide() clears fSides, so the code below makes new windows instead of moving the old ones.
	if (fSides[0] != None && (width != fWidth || height != fHeight))
		Hide();
	std::array<Side, 4> sides = Sides(width, height);
	if (fSides[0] != None) {
		for (size_t i = 0; i < sides.size(); i++) {
			XMoveWindow(fDisplay, fSides[i], x + sides[i].x, y + sides[i].y);
			XRaiseWindow(fDisplay, fSides[i]);
		}
		return;
	}
	if (fShape < 0) {
		int eventBase = 0, errorBase = 0;
		fShape = XShapeQueryExtension(fDisplay, &eventBase, &errorBase) ? 1 : 0;
	}
	Pixmap patterns[2] = {make_pattern(fDisplay, fRoot, fCell, false),
		make_pattern(fDisplay, fRoot, fCell, true)};
	for (size_t i = 0; i < sides.size(); i++) {
		const Side& side = sides[i];
		XSetWindowAttributes attributes = {};
		attributes.override_redirect = True;
		// Each window's tile starts at its own corner, so the parity of that corner's cell picks
		// the tile. With cells of 1, a right side at 98, 2 sums to 100 and takes the plain one; at
		// 99, 2 it takes the inverse.
		attributes.background_pixmap = patterns[(side.x / fCell + side.y / fCell) % 2];
		attributes.save_under = True;
		fSides[i] = XCreateWindow(fDisplay, fRoot, x + side.x, y + side.y, side.width,
			side.height, 0, CopyFromParent, InputOutput, CopyFromParent,
			CWOverrideRedirect | CWBackPixmap | CWSaveUnder, &attributes);
		// The pointer and the search for a drop target go through it to
		// the windows below, where the server can say so.
		if (fSides[i] != None && fShape == 1)
			XShapeCombineRectangles(fDisplay, fSides[i], ShapeInput, 0, 0, nullptr, 0, ShapeSet,
				Unsorted);
	}
	// The server keeps the pixmaps' contents for as long as the windows use them as background.
	XFreePixmap(fDisplay, patterns[0]);
	XFreePixmap(fDisplay, patterns[1]);
	fWidth = width;
	fHeight = height;
	// Mapped only after all four are made and shaped, so that no side takes input first where the
	// extension is used.
	for (Window side : fSides) {
		if (side != None)
			XMapRaised(fDisplay, side);
	}
}

void
XdndFeedback::Hide()
{
	for (Window& side : fSides) {
		if (side != None)
			XDestroyWindow(fDisplay, side);
		side = None;
	}
	fWidth = fHeight = 0;
}

bool
XdndFeedback::IsOutline(Window window) const
{
	// Sides not made are None too and would match.
	if (window == None)
		return false;
	for (Window side : fSides) {
		if (side == window)
			return true;
	}
	return false;
}

Window
XdndFeedback::RootChildBelow(int x, int y)
{
	Window rootReturn = None, parent = None;
	Window* children = nullptr;
	unsigned int count = 0;
	if (!XQueryTree(fDisplay, fRoot, &rootReturn, &parent, &children, &count))
		return None;
	Window found = None;
	// XQueryTree lists children from bottom to top, so going backwards finds the topmost first.
	for (unsigned int i = count; i-- > 0 && found == None;) {
		XWindowAttributes attributes;
		if (IsOutline(children[i])
			|| !XGetWindowAttributes(fDisplay, children[i], &attributes)
			|| attributes.map_state != IsViewable || attributes.c_class != InputOutput)
			continue;
		// The position is the border's outer corner, but the width leaves the border out. At x 10,
		// width 100 and border 1, the window covers 10 to 111.
		int extent = 2 * attributes.border_width;
		if (x >= attributes.x && x < attributes.x + attributes.width + extent && y >= attributes.y
			&& y < attributes.y + attributes.height + extent)
			found = children[i];
	}
	if (children != nullptr)
		XFree(children);
	return found;
}
