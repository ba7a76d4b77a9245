// The display back end: the window system on which the platform shows its
// windows. One is open per process, from the application's construction to
// its destruction: X11 through Xlib (display/x11), or an in-memory display
// for tests (display/headless). The application chooses the back end and
// makes it the current one (see BApplication); the kits reach it through
// Current().
//
// A back end sees a window only through the WindowHost the interface kit
// gives it, and shows it through the DisplayWindow it makes for it.
//
// Thread rules: SetCurrent() and Close() are called by the application's
// constructor and destructor only. Current() and the virtual functions may
// be called from any thread while the display is open.
#ifndef VISTREL_DISPLAY_BACK_END_H
#define VISTREL_DISPLAY_BACK_END_H

#include "Point.h"
#include "Rect.h"

#include <functional>
#include <string>
#include <vector>

class BAlert;
class DisplayWindow;
class WindowHost;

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
	// An alert on the screen as a back end may list it: its texts and
	// buttons, and a way to choose a button as a click on it would (the
	// status of posting the choice to the alert).
	struct AlertReport {
		std::string title;
		std::string text;
		std::vector<std::string> buttons;
		std::function<status_t(int32 index)> choose;
	};

	// Who the windows belong to, as a window system names the program: the
	// executable's name and the application's class (see BApplication).
	struct Program {
		std::string name;
		std::string className;
	};

	// What the application is told when the back end's connection to the
	// window system is lost for good (its server ended, or another client
	// had the connection closed): a line for the user that names the
	// display. Called once, on whichever thread of the back end noticed,
	// which may hold the back end's locks and those of a window: it may post
	// messages and write the line, nothing more. From then on the back end
	// shows nothing and reports nothing; its windows and calls still work,
	// without a screen, until they are closed.
	typedef std::function<void(const std::string& line)> LostFunction;

	// A picture of the program for task bars and window lists, in one size:
	// width × height pixels, 0xAARRGGBB (not premultiplied), row after row.
	struct Icon {
		int32 width = 0;
		int32 height = 0;
		std::vector<uint32> argb;
	};

	// The 256-colour palette of the interface kit, for a back end that must
	// fill a colour map of its own: the colours as 0x00RRGGBB, and the entry
	// nearest to any colour.
	struct Palette {
		uint32 colors[256] = {};
		uint8 (*nearest)(uint8 red, uint8 green, uint8 blue) = nullptr;
	};

	// Makes the display (taken over) the open one.
	static void SetCurrent(DisplayBackEnd* display);
	// Deletes the open display.
	static void Close();
	// The open display, or NULL.
	static DisplayBackEnd* Current();

	virtual ~DisplayBackEnd() = default;

	virtual const char* Name() const = 0;
	// The display's scale (DisplayScale): screen pixels per unit of the
	// kits' coordinates. Every frame and point a back end takes and gives
	// is in pixels.
	virtual int32 Scale() const { return 1; }
	virtual BRect ScreenFrame() const = 0;
	// The parts of the screen that monitors show, the primary one first;
	// the whole screen when the back end knows of no monitors.
	virtual std::vector<BRect> MonitorFrames() const { return {ScreenFrame()}; }
	// The program's icons (in several sizes) for the windows shown from now
	// on and those on the screen.
	virtual void SetIcons(const std::vector<Icon>&) {}
	// A server window for the host's window, showing its pixels; NULL on
	// failure.
	virtual DisplayWindow* CreateWindow(WindowHost* host) = 0;
	// The pointer in screen coordinates and the buttons held.
	virtual void GetPointer(BPoint* where, uint32* buttons) = 0;

	// Starts dragging a flattened message (size bytes, copied) out of the
	// source window, on its thread with its lock held, while a button is
	// down; offset is the grab's place within the dragged view, bounds the
	// view's own (its size, for what the user sees of the drag). The drag
	// follows the pointer without the window's thread and ends at the
	// release: a window that accepts drops under the pointer gets the
	// message (see DragAndDrop); anywhere else nothing happens. The user
	// may call it off before (Escape, another button); then nothing
	// happens either. B_UNSUPPORTED when the back end cannot drag,
	// B_BAD_VALUE for no data or more than DragAndDrop::kMaxSize,
	// B_CANCELED when no button is down any more, or when the drag cannot
	// have the pointer (another client holds it).
	virtual status_t StartDrag(DisplayWindow*, const void*, size_t, BPoint, BRect)
	{
		return B_UNSUPPORTED;
	}

	// Alerts report themselves so that a test display can list them.
	virtual void AlertShown(BAlert*, const AlertReport&) {}
	virtual void AlertGone(BAlert*) {}

	// Renders text in a font of the window system itself, for when no
	// scalable font can be found; false when the display has none.
	virtual bool RenderFallbackText(const char*, TextMask*) { return false; }

	// Helpers for the back ends: post a mouse or key message, with the
	// platform's fields, to a window. A key's "raw_char" is the character
	// of the key without modifiers ('w' for Ctrl+W), 0 for none.
	static void PostMouse(WindowHost* window, uint32 what, BPoint screenWhere, uint32 buttons,
		int32 clicks);
	static void PostKey(WindowHost* window, const char* bytes, int32 key, uint32 modifiers = 0,
		int32 rawChar = 0);
};

#endif
