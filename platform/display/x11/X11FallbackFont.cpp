/*
 * Draws a text white on black into a pixmap of its own size, reads it back and turns each pixel
 * into full or no coverage. The font stays loaded between calls, which take turns under the mutex;
 * after a failed load the next call tries again.
 */
#include "X11FallbackFont.h"

#include <string.h>

#include <algorithm>

#include <X11/Xutil.h>

X11FallbackFont::X11FallbackFont(Display* display, int screen, Window root)
	: fDisplay(display)
	, fScreen(screen)
	, fRoot(root)
{
}

X11FallbackFont::~X11FallbackFont()
{
	if (fFont != nullptr)
		XFreeFont(fDisplay, fFont);
}

bool
X11FallbackFont::Render(const char* text, TextMask* mask)
{
	std::lock_guard<std::mutex> locked(fMutex);
	if (fFont == nullptr)
		fFont = XLoadQueryFont(fDisplay, "fixed");
	if (fFont == nullptr || text == nullptr)
		return false;
	int length = (int)strlen(text);
	// An empty text is 0 wide, and the server refuses a pixmap without width.
	int width = std::max(1, XTextWidth(fFont, text, length));
	int height = fFont->ascent + fFont->descent;
	Pixmap pixmap = XCreatePixmap(fDisplay, fRoot, width, height, DefaultDepth(fDisplay, fScreen));
	GC gc = XCreateGC(fDisplay, pixmap, 0, nullptr);
	XSetFont(fDisplay, gc, fFont->fid);
	XSetForeground(fDisplay, gc, BlackPixel(fDisplay, fScreen));
	// A new pixmap's contents are undefined, so it is blackened first.
	XFillRectangle(fDisplay, pixmap, gc, 0, 0, width, height);
	XSetForeground(fDisplay, gc, WhitePixel(fDisplay, fScreen));
	// Y names the baseline: with ascent 11 and descent 2, row 11 of 13.
	XDrawString(fDisplay, pixmap, gc, 0, fFont->ascent, text, length);
	XImage* image = XGetImage(fDisplay, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
	bool done = image != nullptr;
	if (done) {
		mask->width = width;
		mask->height = height;
		mask->baseline = fFont->ascent;
		mask->coverage.assign((size_t)width * height, 0);
		unsigned long white = WhitePixel(fDisplay, fScreen);
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++)
				mask->coverage[(size_t)y * width + x] = XGetPixel(image, x, y) == white ? 255 : 0;
		}
		XDestroyImage(image);
	}
	XFreeGC(fDisplay, gc);
	XFreePixmap(fDisplay, pixmap);
	return done;
}
