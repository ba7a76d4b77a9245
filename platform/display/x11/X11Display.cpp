/*
 * Owns one server connection and a fallback font that draws over it, and answers each display call
 * through these two or through a new surface. Create() wraps the connection only once it has
 * opened, so the other functions use it unchecked. Surfaces go to the caller and keep using the
 * connection, so they must be deleted before the display.
 */
#include "X11Display.h"

#include "X11Connection.h"
#include "X11FallbackFont.h"
#include "X11Monitors.h"
#include "X11Surface.h"
#include "XdndSource.h"

status_t
X11Display::Create(const Program& program, const Palette& palette, const LostFunction& lost,
	DisplayBackEnd** out, std::string* failure)
{
	X11Connection* connection = nullptr;
	status_t status = X11Connection::Open(program, palette, lost, &connection, failure);
	if (status != B_OK)
		return status;
	*out = new X11Display(connection);
	return B_OK;
}

X11Display::X11Display(X11Connection* connection)
	: fConnection(connection)
	, fFallbackFont(new X11FallbackFont(connection->XDisplay(), connection->Screen(),
		  connection->Root()))
{
}

X11Display::~X11Display()
{
	// The font goes first: its destructor frees a server font over the connection deleted next.
	delete fFallbackFont;
	delete fConnection;
}

const char*
X11Display::Name() const
{
	return "x11";
}

int32
X11Display::Scale() const
{
	return fConnection->Scale();
}

BRect
X11Display::ScreenFrame() const
{
	Display* d = fConnection->XDisplay();
	// Right and bottom are inclusive: a screen 1920 wide ends at 1919.
	return BRect(0, 0, DisplayWidth(d, fConnection->Screen()) - 1,
		DisplayHeight(d, fConnection->Screen()) - 1);
}

std::vector<BRect>
X11Display::MonitorFrames() const
{
	return X11Monitors::Read(fConnection->XDisplay(), fConnection->Screen(),
		fConnection->HasMonitors());
}

void
X11Display::SetIcons(const std::vector<Icon>& icons)
{
	// Kept first, since the next call puts the kept icons on the windows.
	fConnection->Hints().SetIcons(icons);
	fConnection->PutIconsOnWindows();
}

DisplayWindow*
X11Display::CreateWindow(WindowHost* host)
{
	X11Surface* surface = new X11Surface(fConnection, host);
	// A surface without a server window never joined the connection's table, and its destructor
	// returns at once.
	if (surface->XWindow() == 0) {
		delete surface;
		return nullptr;
	}
	return surface;
}

void
X11Display::GetPointer(BPoint* where, uint32* buttons)
{
	PointerTracker::Position position = fConnection->ReadPointer();
	if (where != nullptr)
		*where = BPoint(position.x, position.y);
	if (buttons != nullptr)
		*buttons = position.buttons;
}

status_t
X11Display::StartDrag(DisplayWindow* source, const void* data, size_t size, BPoint offset,
	BRect bounds)
{
	X11Surface* surface = static_cast<X11Surface*>(source);
	if (surface == nullptr)
		return B_BAD_VALUE;
	return fConnection->DragSource().Start(surface->XWindow(), data, size, offset,
		bounds.IntegerWidth(), bounds.IntegerHeight());
}

bool
X11Display::RenderFallbackText(const char* text, TextMask* mask)
{
	return fFallbackFont->Render(text, mask);
}
