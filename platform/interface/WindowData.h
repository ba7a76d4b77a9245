// The private state of a window, shared by the window, view and alert code
// of the interface kit. It is also the window's host for the display back
// end (WindowHost), the only way in which a back end reaches the window.
//
// Thread rules: frame and active are read and written by any thread (the
// display's event thread reports moves and focus) under frameMutex or as
// atomics, and so are the update holds (atomics). Everything else belongs
// to the thread that holds the window's lock. buffer guards itself (see
// BackBuffer).
#ifndef VISTREL_WINDOW_DATA_H
#define VISTREL_WINDOW_DATA_H

#include "BackBuffer.h"
#include "Window.h"
#include "DisplayWindow.h"
#include "WindowHost.h"

#include <atomic>
#include <mutex>

struct VISTREL_HIDDEN BWindow::WindowData : public WindowHost {
	WindowData(BWindow* window, BRect frame, uint32 backgroundColor);
	~WindowData() override;

	BWindow* const owner;
	// The display's scale when the window was made (DisplayScale): the back
	// buffer holds scale × scale pixels for each unit of the window.
	const int32 scale;
	// The top view's colour, where no view covers the window.
	const uint32 background;
	char* title = nullptr;
	window_type type = B_TITLED_WINDOW;
	uint32 flags = 0;
	uint32 workspace = 0;
	BView* top = nullptr;
	BackBuffer buffer;
	DisplayWindow* surface = nullptr;
	bool hidden = true;
	bool everShown = false;
	// Shown for the first time, and waiting for its views' first drawing
	// before the display shows it.
	bool showOnFirstDraw = false;
	// The window this one belongs to (an alert's owner, see BAlert::Go),
	// set before the first Show(); its thread waits for this window.
	BWindow* transientFor = nullptr;
	// The area that waits for its views to draw, and whether a message to
	// draw it is on its way.
	IntRect pendingUpdate;
	bool updatePosted = false;
	std::atomic<bool> active{false};
	// Read by the display's event thread when a drag passes over.
	std::atomic<bool> acceptsDrops{false};

	// The content area in the kits' units (BWindow::Frame()); Frame()
	// gives it in pixels, as back ends take it.
	BRect ContentFrame() const;
	void SetFrame(BRect frame);
	// Gives the window the size (the frame's width and height, as
	// BWindow::ResizeTo takes them): its frame, back buffer and top view,
	// and the views by their resizing modes, then FrameResized(). False when
	// the size is the one it has.
	bool ApplySize(BWindow* window, float width, float height);

	// Queues a redraw of a part of the window (window coordinates).
	void Invalidate(BWindow* window, const IntRect& rect);
	// Draws every view that meets the area into the back buffer.
	void DrawViews(const IntRect& area);
	void AttachView(BWindow* window, BView* view);
	void DetachView(BWindow* window, BView* view);
	// Pushes the changed part of the buffer to the screen, unless updates
	// are held; then the last EnableUpdates() does it.
	void Flush();

	// Threads that hold updates (BWindow::DisableUpdates), and whether a
	// flush was put off for them.
	std::atomic<int32> updatesHeld{0};
	std::atomic<bool> flushOwed{false};
	// Since when a flush has been put off (0: none is).
	bigtime_t owedSince = 0;

	// The window as its display back end sees it.
	BWindow* Window() const override;
	const char* Title() const override;
	Look WindowLook() const override;
	DisplayWindow* TransientFor() const override;
	uint32 Background() const override;
	int32 Scale() const override;
	BRect Frame() const override;
	void MovedTo(BPoint leftTop) override;
	void Resized(int32 width, int32 height) override;
	void SetActive(bool active) override;
	bool IsActive() const override;
	bool AcceptsDrops() const override;
	void PostEvent(BMessage* event) override;
	status_t PostMessage(BMessage* message) override;
	void ReadChanged(const PixelReader& reader) override;
	void ReadArea(const IntRect& area, const PixelReader& reader) override;
	std::vector<uint32> CopyPixels(const IntRect& area, IntRect* copied) override;

private:
	mutable std::mutex fFrameMutex;
	// In the kits' units.
	BRect fFrame;
};

#endif
