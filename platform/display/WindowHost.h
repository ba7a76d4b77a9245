// What a back end's window (DisplayWindow) knows of the platform window it
// shows, and all it may do to it: read the window's frame, title, look and
// pixels, report what the window system did to it (a move, a change of
// focus), and post it messages. The interface kit gives every window one,
// so that no back end reaches into the window's own state.
//
// Thread rules: every function may be called from any thread, the back
// end's event thread included, for as long as the DisplayWindow made for
// the host lives; the kit destroys the DisplayWindow before the host. The
// frame, the activation and the acceptance of drops are the window's
// thread-safe fields; the title and the look are the window's, read without
// its lock as they change only on the window's own thread. The pixel
// functions hold the back buffer's lock for the span of the call (see
// BackBuffer for the lock order); the reader they call must not want a
// window's lock or anything else that ranks before the buffer.
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_WINDOW_HOST_H
#define VISTREL_WINDOW_HOST_H

#include "IntRect.h"
#include "Rect.h"

#include <functional>
#include <vector>

class BMessage;
class BWindow;
class DisplayWindow;

class WindowHost {
public:
	// The window's pixels, 0x00RRGGBB row after row, lent for one call.
	struct Pixels {
		const uint32* bits = nullptr;
		int32 width = 0;
		int32 height = 0;

		const uint32* Row(int32 y) const { return bits + (size_t)y * width; }
		IntRect Bounds() const { return IntRect{0, 0, width - 1, height - 1}; }
	};
	// Given the pixels and the area of them asked for.
	typedef std::function<void(const Pixels& pixels, const IntRect& area)> PixelReader;

	// What the window system's frame around the window should offer.
	struct Look {
		// A dialog that the window manager keeps above its owner.
		bool modal = false;
		bool resizable = true;
		bool zoomable = true;
		bool closable = true;
		bool minimizable = true;
	};

	virtual ~WindowHost() = default;

	// The window as the kits know it: for the back end to hand out (the
	// headless display's lists) and to compare, never to call into.
	virtual BWindow* Window() const = 0;
	virtual const char* Title() const = 0;
	virtual Look WindowLook() const = 0;
	// The server window of the window that this one belongs to (an alert's
	// owner), or NULL; asked when the back end makes the window, while the
	// owner's thread waits for this window.
	virtual DisplayWindow* TransientFor() const = 0;
	// The colour (0x00RRGGBB) of the window where no view covers it, for a
	// part of the server window that lies beyond the pixels. Fixed.
	virtual uint32 Background() const = 0;

	// The display's scale (DisplayScale) as the window took it when it
	// was made; every frame, point and size here is in pixels.
	virtual int32 Scale() const = 0;
	// The content area in screen coordinates.
	virtual BRect Frame() const = 0;
	// The window system moved the window: its content's top-left corner is
	// now at the screen point.
	virtual void MovedTo(BPoint leftTop) = 0;
	// Someone else (a window manager, a tiling layout, another client) gave
	// a window that may be resized a new size, in pixels: the window follows
	// it on its own thread (its frame, back buffer and views), and until
	// then the part beyond its pixels shows its background.
	virtual void Resized(int32 width, int32 height) = 0;
	// The window system gave the window the focus, or took it away.
	virtual void SetActive(bool active) = 0;
	virtual bool IsActive() const = 0;
	virtual bool AcceptsDrops() const = 0;

	// Queues an input event (a mouse or key message, taken over) for the
	// window's thread; a B_MOUSE_MOVED replaces one that still waits.
	virtual void PostEvent(BMessage* event) = 0;
	// Posts a copy of the message to the window, as BLooper::PostMessage
	// does: the close box's B_QUIT_REQUESTED, a dropped message.
	virtual status_t PostMessage(BMessage* message) = 0;

	// Calls the reader with the part of the pixels drawn since the last
	// call, which then counts as shown; not at all when nothing was drawn.
	virtual void ReadChanged(const PixelReader& reader) = 0;
	// Calls the reader with an area of the pixels, clipped to them.
	virtual void ReadArea(const IntRect& area, const PixelReader& reader) = 0;
	// A copy of an area of the pixels, clipped to them; copied is the area
	// copied.
	virtual std::vector<uint32> CopyPixels(const IntRect& area, IntRect* copied) = 0;
};

#endif
