// Shared memory through which one server window's pictures reach an X server
// on this machine (MIT-SHM), in place of the copy of every pixel through the
// socket that XPutImage makes.
//
// The segment is a ring. Each picture is written to the next free bytes and
// the server is asked, with XShmPutImage, to read it from there; it reads
// when it carries the request out, some time later, so bytes handed to it
// are not written again until it is known to have read them. When a picture
// no longer fits before the ring's end, one XSync (every earlier request
// carried out) frees the whole ring and the picture goes to its start. The
// ring holds at least two full windows, so that happens at most every
// second full repaint and seldom for the small pictures of a running
// window. No completion events are asked for, so nothing waits for one.
//
// A segment is attached under the display's lock with a temporary error
// handler, and then tried once: a picture put into a pixmap of the server
// and read back must come out as written. A server that shares no memory
// with this process (one in another IPC namespace, say) fails there.
// Whatever fails, Begin() gives NULL and the caller sends the picture with
// XPutImage; a failed attach also turns shared memory off for the whole
// connection, through the flag the rings share.
//
// Thread rules: none of its own; the owner (a window's surface) calls it
// with the window's back buffer held, which keeps the window's thread and
// the display's event thread apart. It is destroyed by the owner once the
// event thread can no longer reach the surface.
#ifndef VISTREL_SHM_IMAGE_RING_H
#define VISTREL_SHM_IMAGE_RING_H

#include "SupportDefs.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <atomic>

class ShmImageRing {
public:
	// Whether the server has MIT-SHM and the connection is local (a Unix
	// socket); a remote server cannot reach this machine's memory.
	static bool Usable(Display* display);

	// For pictures of the visual and depth; usable is the connection's
	// flag, which a failed attach clears.
	ShmImageRing(Display* display, Visual* visual, int depth, std::atomic<bool>& usable);
	~ShmImageRing();

	// An image of width × height whose data lies in the ring, for the
	// caller to fill; NULL when shared memory cannot take it. minimumBytes
	// is what the ring should at least hold (two of the whole window).
	XImage* Begin(int width, int height, size_t minimumBytes);
	// Sends the image from Begin() to the drawable at (x, y) and frees it.
	void Send(XImage* image, Drawable drawable, GC gc, int x, int y);

	ShmImageRing(const ShmImageRing&) = delete;
	ShmImageRing& operator=(const ShmImageRing&) = delete;

private:
	// A segment of at least bytes; false (and none) when it cannot be had.
	bool Attach(size_t bytes);
	void Detach();
	// Puts a pattern through the segment into a pixmap and reads it back.
	bool Probe();

	Display* fDisplay;
	Visual* fVisual;
	int fDepth;
	std::atomic<bool>& fUsable;

	XShmSegmentInfo fSegment = {};
	bool fAttached = false;
	size_t fCapacity = 0;
	// The first byte that the server may not still have to read.
	size_t fHead = 0;
};

#endif
