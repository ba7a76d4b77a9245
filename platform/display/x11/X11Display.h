// The X11 display back end, through Xlib: what the interface kit asks of a
// display, answered by the connection to the server (X11Connection, which
// also runs the event thread) and the windows made on it (X11Surface).
//
// Thread rules: every function may be called from any thread while the
// display is open (see DisplayBackEnd). The connection's rules, and the
// lock order of the whole back end: X11Connection.h.
#ifndef VISTREL_X11_DISPLAY_H
#define VISTREL_X11_DISPLAY_H

#include "DisplayBackEnd.h"

#include <string>

class X11Connection;
class X11FallbackFont;

class X11Display : public DisplayBackEnd {
public:
	// Opens $DISPLAY for the program; on failure a line for the user in
	// *failure. The palette fills the colour map of a display that has no
	// TrueColor visual (see X11Visual); lost is told if the connection to
	// the server breaks.
	static status_t Create(const Program& program, const Palette& palette,
		const LostFunction& lost, DisplayBackEnd** display, std::string* failure);

	~X11Display() override;
	const char* Name() const override;
	int32 Scale() const override;
	BRect ScreenFrame() const override;
	std::vector<BRect> MonitorFrames() const override;
	void SetIcons(const std::vector<Icon>& icons) override;
	DisplayWindow* CreateWindow(WindowHost* host) override;
	void GetPointer(BPoint* where, uint32* buttons) override;
	// XDND; see XdndSource and XdndTarget.
	status_t StartDrag(DisplayWindow* source, const void* data, size_t size, BPoint offset,
		BRect bounds) override;
	bool RenderFallbackText(const char* text, TextMask* mask) override;

private:
	explicit X11Display(X11Connection* connection);

	X11Connection* fConnection;
	X11FallbackFont* fFallbackFont;
};

#endif
