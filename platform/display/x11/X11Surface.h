// A window of the X11 back end: the server window that shows a platform
// window (its WindowHost), what the window's thread asks of it, and what
// the event thread does to it.
//
// Thread rules: the window's thread makes the surface, calls the
// DisplayWindow functions and destroys it; the surface joins the
// connection's table of windows once its server window exists and leaves
// it, under the table's mutex, before anything of it goes, so that the
// event thread, which reaches surfaces only through the table, never sees a
// freed one. Put() and PaintBeyond() run from a host's pixel reader, under
// the back buffer's mutex, which also guards the shared memory ring. The
// focus wish, the place asked for and its check are atomic; the click
// counting, the size last asked back from and the place outside a sizing
// state are the event thread's.
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_X11_SURFACE_H
#define VISTREL_X11_SURFACE_H

#include "DisplayWindow.h"
#include "WindowHost.h"

#include <atomic>
#include <memory>

#include <X11/Xlib.h>

class ShmImageRing;
class X11Connection;

class X11Surface : public DisplayWindow {
public:
	// The server window is made at once; XWindow() is 0 when it could not
	// be.
	X11Surface(X11Connection* connection, WindowHost* host);
	~X11Surface() override;

	void Show() override;
	void Hide() override;
	void MoveTo(int32 x, int32 y) override;
	void ResizeTo(int32 width, int32 height) override;
	void SetTitle(const char* title) override;
	void Activate() override;
	void Flush() override;
	void Sync() override;
	void SetAcceptsDrops(bool accepts) override;

	Window XWindow() const { return fXWindow; }
	WindowHost* Host() const { return fHost; }

	// Copies a part of the window's pixels to the server window, from a
	// host's pixel reader (which holds the back buffer).
	void Put(const WindowHost::Pixels& pixels, const IntRect& rect);
	// Paints the part of the area that lies beyond the pixels (a window
	// that someone else made larger) in the window's background.
	void PaintBeyond(const WindowHost::Pixels& pixels, const IntRect& area);

	// The event thread's: the clicks that a press of the button at the time
	// makes, counting the presses of the same button before it that came
	// within the double-click time.
	int32 CountClick(unsigned int button, Time time);
	// The event thread's answer to a new size given by someone else: a
	// window that may be resized follows it (WindowHost::Resized); one that
	// may not asks for its own size back.
	void Resized(int width, int height);
	// The event thread's: where the content lies on the screen and its
	// size, as a ConfigureNotify told (the host has been told already).
	void Placed(int x, int y, int width, int height);
	// The event thread's, once the window has been mapped: where its
	// content landed. A window manager that put it elsewhere than asked
	// (its frame at the point asked, as one that takes no notice of static
	// gravity when it maps a window does) is asked once more for the place,
	// once for each Show(), so that the content lands where it was asked to
	// be and a place saved and restored does not creep.
	void Landed(int x, int y);
	// The event thread's: whether the window manager now holds the window in
	// a state that sizes it (maximised, full screen). A window that may not
	// be resized or zoomed takes itself out of it: it is withdrawn and
	// mapped again without the state, where it lay before. (Asking for the
	// state to be taken away is not enough: some managers keep it, and the
	// window parked where they maximised it.)
	void SizingStateChanged(bool sizing);
	// Whether Show() or Activate() asked for the input focus once the window
	// is mapped; asking takes the wish.
	bool TakeFocusWish() { return fWantFocus.exchange(false); }

private:
	X11Connection* fConnection;
	WindowHost* fHost;
	// Fixed when the window is made.
	WindowHost::Look fLook;
	Window fXWindow = 0;
	GC fGC = nullptr;
	// The shared memory for Put(), when the connection has it; guarded by
	// the back buffer's mutex, as Put() is.
	std::unique_ptr<ShmImageRing> fShm;
	// Set by Show() and Activate(): take the input focus once mapped.
	std::atomic<bool> fWantFocus{false};
	// The event thread's click counting.
	Time fLastPressTime = 0;
	unsigned int fLastPressButton = 0;
	int32 fClicks = 0;
	// The event thread's: the size last asked back from, so that a window
	// manager that keeps its size is asked once, not in a loop.
	int fRefusedWidth = 0;
	int fRefusedHeight = 0;
	// The window this one belongs to, or None; fixed when it is made.
	Window fOwner = None;
	// Where the content was asked to be (when made, by MoveTo(), or by the
	// event thread as it leaves a sizing state), for the check after the
	// window is mapped; whether that check is due (set by Show()).
	std::atomic<int32> fAskedX{0};
	std::atomic<int32> fAskedY{0};
	std::atomic<bool> fPlaceCheckDue{false};
	// The event thread's: the content's last place outside a sizing state,
	// and whether the window is in one.
	int fSettledX = 0;
	int fSettledY = 0;
	bool fSizing = false;
};

#endif
