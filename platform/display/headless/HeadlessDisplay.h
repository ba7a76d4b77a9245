// The in-memory display for tests: no window system at all. Windows keep
// their back buffers as on any display; this display stacks them on a
// black screen of its own, holds a pointer position and buttons that a test
// sets, and records the alerts shown.
//
// A test calls HeadlessDisplay::Use() before it makes the BApplication (or
// sets VISTREL_DISPLAY=headless in the environment); the rest of the API
// below works while that application lives. Screen points are in screen
// coordinates, window points in the window's own.
//
// Thread rules: every function may be called from any thread. One mutex
// guards the display's records; it is never held while a window's lock is
// wanted, so a test thread may call these while windows are busy. The
// BWindow and BAlert pointers handed out stay valid only while the window
// is listed; the functions that take one check that first.
//
// The platform library exports these controls, though the header is not
// installed: tests drive the display from processes that also load the
// program's image, which links the library, and so must reach the
// library's own display.
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_HEADLESS_DISPLAY_H
#define VISTREL_HEADLESS_DISPLAY_H

#include "DisplayBackEnd.h"

#include <string>
#include <vector>

class BAlert;
class BWindow;

class HeadlessDisplay : public DisplayBackEnd {
public:
	struct WindowInfo {
		BWindow* window = nullptr;
		std::string title;
		BRect frame;
		bool active = false;
	};
	struct AlertInfo {
		BAlert* alert = nullptr;
		std::string title;
		std::string text;
		std::vector<std::string> buttons;
	};

	// The screen's size unless Use() asks for another.
	static constexpr int32 kDefaultWidth = 1280;
	static constexpr int32 kDefaultHeight = 1024;

	// Asks for this display for the next application, with a screen of
	// the given size.
	VISTREL_EXPORT static void Use(int32 width = kDefaultWidth, int32 height = kDefaultHeight);
	VISTREL_EXPORT static bool IsRequested();
	// True when the open display is this one.
	VISTREL_EXPORT static bool IsOpen();

	// The pointer. SetPointer moves it without any message, as a pointer
	// that moves over windows that do not track it.
	VISTREL_EXPORT static void SetPointer(BPoint screenWhere, uint32 buttons = 0);
	VISTREL_EXPORT static void SetButtons(uint32 buttons);

	// A press or release at a screen point: the pointer goes there, the
	// buttons change, and the top window under the point gets B_MOUSE_DOWN
	// or B_MOUSE_UP as from a click. B_ENTRY_NOT_FOUND when no shown window
	// lies under the point (the buttons change all the same).
	VISTREL_EXPORT static status_t MouseDown(BPoint screenWhere, uint32 buttons = 1);
	VISTREL_EXPORT static status_t MouseUp(BPoint screenWhere);
	// A key typed into the active window ("\n" Enter, "\x1b" Escape).
	VISTREL_EXPORT static status_t KeyDown(const char* bytes);

	// The shown windows, bottom to top.
	VISTREL_EXPORT static std::vector<WindowInfo> Windows();
	// Waits (bounded) until a shown window has the title.
	VISTREL_EXPORT static bool WaitForWindow(const char* title, bigtime_t timeout, WindowInfo* info = nullptr);
	// Waits (bounded) until no window is listed.
	VISTREL_EXPORT static bool WaitForNoWindows(bigtime_t timeout);
	// The close box: posts B_QUIT_REQUESTED to the window, as a user's
	// click on it would. B_BAD_VALUE when the window is not listed.
	VISTREL_EXPORT static status_t CloseWindow(BWindow* window);

	// The alerts on the screen, oldest first.
	VISTREL_EXPORT static std::vector<AlertInfo> Alerts();
	VISTREL_EXPORT static bool WaitForAlert(bigtime_t timeout, AlertInfo* info = nullptr);
	// Chooses a button of a shown alert, as a click on it.
	VISTREL_EXPORT static status_t PressAlertButton(BAlert* alert, int32 index);

	// Pixels as 0x00RRGGBB. A window's back buffer, or the composed
	// screen; parts outside are left out (and the rect given back clipped).
	VISTREL_EXPORT static status_t ReadWindow(BWindow* window, BRect rect, std::vector<uint32>* pixels,
		BRect* read = nullptr);
	// A pixel of a window, or of the screen; 0xffffffff outside.
	VISTREL_EXPORT static uint32 WindowPixel(BWindow* window, int32 x, int32 y);
	VISTREL_EXPORT static uint32 ScreenPixel(int32 x, int32 y);
	VISTREL_EXPORT static std::vector<uint32> ReadScreen(BRect rect);

	// The back end, made by DisplayBackEnd::Open().
	static DisplayBackEnd* Create();

	~HeadlessDisplay() override;
	const char* Name() const override;
	BRect ScreenFrame() const override;
	DisplayWindow* CreateWindow(WindowHost* host) override;
	void GetPointer(BPoint* where, uint32* buttons) override;
	// See HeadlessDrag: the drag ends at the next MouseUp().
	status_t StartDrag(DisplayWindow* source, const void* data, size_t size, BPoint offset,
		BRect bounds) override;
	void AlertShown(BAlert* alert, const AlertReport& report) override;
	void AlertGone(BAlert* alert) override;

	// Platform-internal: a window's stand-in on this display.
	class Surface;

private:
	HeadlessDisplay(int32 width, int32 height);
	static status_t Press(BPoint screenWhere, uint32 what, uint32 buttons);

	int32 fWidth;
	int32 fHeight;
};

#endif
