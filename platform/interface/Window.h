// A window: a looper with a frame on the screen and a tree of views.
//
// Thread rules: Show() starts the window's thread, which handles the
// window's messages and the display's events for it with the window locked.
// Other threads lock the window (Lock, LockWithTimeout) before they call
// into it or its views. A window that is closing refuses new lockers.
// The window owns its views and deletes them, then itself, when it quits.
// Ctrl+W in a window asks it to quit as its close box does (unless it is
// B_NOT_CLOSABLE); Ctrl+Q asks the application to quit, which asks each
// window's QuitRequested() in turn. An alert keeps its own keys.
//
// What is drawn reaches the screen when the window's lock is given up for
// the last time, unless updates are held: DisableUpdates() and
// EnableUpdates() may be called from any thread, with or without the lock,
// so that threads that draw into one window at about the same time can
// announce themselves before they wait for the lock, and the last of them
// to finish shows what all of them drew at once.
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_WINDOW_H
#define VISTREL_WINDOW_H

#include "Looper.h"
#include "Rect.h"

class BView;

typedef enum {
	B_UNTYPED_WINDOW = 0,
	B_TITLED_WINDOW = 1,
	B_MODAL_WINDOW = 3,
	B_DOCUMENT_WINDOW = 11,
	B_BORDERED_WINDOW = 20,
	B_FLOATING_WINDOW = 21,
} window_type;

enum {
	B_NOT_MOVABLE = 0x00000001,
	B_NOT_RESIZABLE = 0x00000002,
	B_NOT_CLOSABLE = 0x00000020,
	B_NOT_ZOOMABLE = 0x00000040,
	B_NOT_MINIMIZABLE = 0x00004000,
	B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
	B_AVOID_FOCUS = 0x00002000,
	B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

enum {
	B_CURRENT_WORKSPACE = 0,
	B_ALL_WORKSPACES = 0xffffffff,
};

class VISTREL_EXPORT BWindow : public BLooper {
public:
	// frame: the content area in screen coordinates, inclusive.
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	virtual ~BWindow();

	void Show();
	void Hide();
	bool IsHidden() const;
	void Quit() override;
	bool QuitRequested() override;

	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;

	BRect Frame() const;
	BRect Bounds() const;
	void MoveTo(BPoint where);
	void MoveTo(float x, float y);
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	// Called on the window's thread after the window took a new size, by
	// ResizeTo() or because someone else (the user through a window manager,
	// a tiling layout) resized a window that may be resized; the views have
	// followed by then. The width and height are as Frame() gives them.
	virtual void FrameResized(float width, float height);

	const char* Title() const;
	void SetTitle(const char* title);
	uint32 Flags() const;
	window_type Type() const;
	void Activate(bool active = true);
	bool IsActive() const;

	// Hold and let go what is drawn, counted: while any hold is out,
	// giving up the lock does not show what was drawn, for at most
	// kUpdateHoldLimit since it was first put off (a later release shows
	// it then); the last EnableUpdates() shows what waited. Any thread,
	// with or without the lock.
	void DisableUpdates();
	void EnableUpdates();
	static constexpr bigtime_t kUpdateHoldLimit = 30000;

	// Whether a message dragged from any window of any program (a
	// replicant's archive, from its dragger) may be dropped on this window;
	// off until set. A dropped message reaches MessageReceived on the
	// window's thread with WasDropped() true and DropPoint() the screen
	// point of the release, the grab's offset within the dragged view as
	// DropPoint's out argument. Set it before Show() or with the window
	// locked; any thread may ask AcceptsDrops().
	void SetAcceptsDrops(bool accepts);
	bool AcceptsDrops() const;

	BPoint ConvertToScreen(BPoint point) const;
	BPoint ConvertFromScreen(BPoint point) const;

	void MessageReceived(BMessage* message) override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;

	// Platform-internal: the display back end's state for this window.
	struct WindowData;
	WindowData* Data() const { return fWindowData; }

private:
	WindowData* fWindowData;
};

#endif
