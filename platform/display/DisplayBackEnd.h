// The display back end: the window system on which the platform shows its
// windows. One is open per process, from the application's construction to
// its destruction: X11 through Xlib, or an in-memory display for tests
// (HeadlessDisplay).
//
// The back end is chosen when the application opens it: headless when
// HeadlessDisplay::Use() was called or the environment holds
// VISTREL_DISPLAY=headless; otherwise X11 on $DISPLAY.
//
// Thread rules: Open() and Close() are called by the application's
// constructor and destructor only. Current() and the virtual functions may
// be called from any thread while the display is open.
#ifndef VISTREL_DISPLAY_H
#define VISTREL_DISPLAY_H

#include "Point.h"
#include "Rect.h"

#include <string>
#include <vector>

class BAlert;
class BWindow;
class BackBuffer;
class DisplayWindow;

// An 8-bit coverage mask of a rendered text: 0 for nothing, 255 for full.
struct TextMask {
	int32 width = 0;
	int32 height = 0;
	// Distance from the top of the mask to the text's base line.
	int32 baseline = 0;
	std::vector<uint8> coverage;
};

class DisplayBackEnd {
public:
	// Opens the display; on failure gives a line that says why in *failure.
	static status_t Open(std::string* failure);
	static void Close();
	// The open display, or NULL.
	static DisplayBackEnd* Current();

	virtual ~DisplayBackEnd() = default;

	virtual const char* Name() const = 0;
	virtual BRect ScreenFrame() const = 0;
	// A server window for the window, showing the buffer; NULL on failure.
	virtual DisplayWindow* CreateWindow(BWindow* window, BackBuffer* buffer) = 0;
	// The pointer in screen coordinates and the buttons held.
	virtual void GetPointer(BPoint* where, uint32* buttons) = 0;

	// Starts dragging a flattened message (size bytes, copied) out of the
	// window, on its thread with its lock held, while a button is down;
	// offset is the grab's place within the dragged view. The drag follows
	// the pointer without the window's thread and ends at the release: a
	// window that accepts drops under the pointer gets the message (see
	// DragAndDrop); anywhere else nothing happens. B_UNSUPPORTED when the
	// back end cannot drag, B_BAD_VALUE for no data or more than
	// DragAndDrop::kMaxSize, B_CANCELED when no button is down any more.
	virtual status_t StartDrag(BWindow*, const void*, size_t, BPoint) { return B_UNSUPPORTED; }

	// Alerts report themselves so that a test display can list them.
	virtual void AlertShown(BAlert*) {}
	virtual void AlertGone(BAlert*) {}

	// Renders text in a font of the window system itself, for when no
	// scalable font can be found; false when the display has none.
	virtual bool RenderFallbackText(const char*, TextMask*) { return false; }

	// Helpers for the back ends: post a mouse or key message, with the
	// platform's fields, to a window.
	static void PostMouse(BWindow* window, uint32 what, BPoint screenWhere, uint32 buttons,
		int32 clicks);
	static void PostKey(BWindow* window, const char* bytes, int32 key);
};

#endif
