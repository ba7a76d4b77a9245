/*
 * Simulates a screen in memory: windows, pointer, buttons and alerts are records in one
 * process-wide State behind one mutex, and a test plays the user and reads pixels through them. A
 * Surface joins the stack when constructed and leaves it when destroyed, both under the mutex, so
 * a host found in the stack stays usable while the mutex is held. Mouse input goes to the topmost
 * shown surface under the point, keys to the active one, as messages posted to the host. The
 * waiting calls poll the same records, and screen reads compose the window buffers on demand.
 */
#include "HeadlessDisplay.h"

#include "DisplayWindow.h"
#include "HeadlessDrag.h"
#include "Message.h"
#include "OS.h"
#include "WindowHost.h"

#include <algorithm>
#include <functional>
#include <mutex>

// Stands for one window in the stack. Moves, resizes and titles need no work, since the frame and
// title are asked of the host whenever they are wanted.
class HeadlessDisplay::Surface : public DisplayWindow {
public:
	explicit Surface(WindowHost* host);
	~Surface() override;

	void Show() override;
	void Hide() override;
	void MoveTo(int32, int32) override {}
	void ResizeTo(int32, int32) override {}
	void SetTitle(const char*) override {}
	void Activate() override;
	void Flush() override;
	void Sync() override {}

	WindowHost* fHost;
	// A hidden surface stays in the stack, but hit tests, key input, window lists and screen reads
	// skip it.
	bool fShown = false;
};

namespace {

// An alert on the screen, and how to choose its buttons.
struct ShownAlert {
	HeadlessDisplay::AlertInfo info;
	std::function<status_t(int32 index)> choose;
};

// The display's records. Surfaces stand bottom to top in stack.
struct State {
	std::mutex mutex;
	bool requested = false;
	int32 width = HeadlessDisplay::kDefaultWidth;
	int32 height = HeadlessDisplay::kDefaultHeight;
	HeadlessDisplay* open = nullptr;
	std::vector<HeadlessDisplay::Surface*> stack;
	std::vector<ShownAlert> alerts;
	BPoint pointer;
	uint32 buttons = 0;
};

State&
state()
{
	// Built on first use and kept from one display to the next, so a size set by Use() is still
	// there when Create() reads it.
	static State sState;
	return sState;
}

// Called with the mutex held: puts the surface on top and makes its window
// the active one.
void
raise_and_activate(HeadlessDisplay::Surface* surface)
{
	std::vector<HeadlessDisplay::Surface*>& stack = state().stack;
	// The surface must be in the stack, as erase() may not be given end(); that holds from its
	// constructor to its destructor.
	stack.erase(std::find(stack.begin(), stack.end(), surface));
	stack.push_back(surface);
	// The others are told that they lost the focus, hidden ones included. This calls the hosts
	// under the mutex, so SetActive() must not call back into the display.
	for (HeadlessDisplay::Surface* other : stack)
		other->fHost->SetActive(other == surface);
}

HeadlessDisplay::Surface*
find_surface(BWindow* window)
{
	for (HeadlessDisplay::Surface* surface : state().stack) {
		if (surface->fHost->Window() == window)
			return surface;
	}
	return nullptr;
}

HeadlessDisplay::Surface*
surface_at(BPoint where)
{
	// The topmost surface stands last, so the search runs from the back.
	std::vector<HeadlessDisplay::Surface*>& stack = state().stack;
	for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
		if ((*it)->fShown && (*it)->fHost->Frame().Contains(where))
			return *it;
	}
	return nullptr;
}

HeadlessDisplay::WindowInfo
describe(WindowHost* host)
{
	return HeadlessDisplay::WindowInfo{host->Window(), host->Title(), host->Frame(),
		host->IsActive()};
}

// Tries done() under the mutex about every 5 ms and releases the mutex in between, so that other
// threads can change the records. done() must not lock it again. The condition is tried before the
// deadline is checked, so a timeout of 0 still gets one try.
bool
wait_until(bigtime_t timeout, const std::function<bool()>& done)
{
	bigtime_t deadline = system_time() + timeout;
	for (;;) {
		{
			std::lock_guard<std::mutex> locked(state().mutex);
			if (done())
				return true;
		}
		if (system_time() >= deadline)
			return false;
		snooze(5000);
	}
}

} // namespace

HeadlessDisplay::Surface::Surface(WindowHost* host)
	: fHost(host)
{
	std::lock_guard<std::mutex> locked(state().mutex);
	// Listed while still hidden, so find_surface() and WaitForNoWindows() already count it.
	state().stack.push_back(this);
}

HeadlessDisplay::Surface::~Surface()
{
	// Waits for any call that is using this surface's host under the mutex, so the host can be
	// destroyed after this returns.
	std::lock_guard<std::mutex> locked(state().mutex);
	std::vector<Surface*>& stack = state().stack;
	stack.erase(std::find(stack.begin(), stack.end(), this));
}

void
HeadlessDisplay::Surface::Show()
{
	std::lock_guard<std::mutex> locked(state().mutex);
	fShown = true;
	raise_and_activate(this);
}

void
HeadlessDisplay::Surface::Hide()
{
	std::lock_guard<std::mutex> locked(state().mutex);
	fShown = false;
	// The focus is not handed to the surface below; another window becomes active only through its
	// own Show() or Activate().
	fHost->SetActive(false);
}

void
HeadlessDisplay::Surface::Activate()
{
	std::lock_guard<std::mutex> locked(state().mutex);
	if (fShown)
		raise_and_activate(this);
}

// The empty reader has an effect: ReadChanged() counts the changed part as shown once it was
// called.
void
HeadlessDisplay::Surface::Flush()
{
	// Nothing to push: the screen is composed from the buffers when read.
	fHost->ReadChanged([](const WindowHost::Pixels&, const IntRect&) {});
}

void
HeadlessDisplay::Use(int32 width, int32 height)
{
	std::lock_guard<std::mutex> locked(state().mutex);
	state().requested = true;
	// At least 1, so that the screen has a pixel: a width of 0 becomes 1. Create() copies the
	// size, so set it before the display is made.
	state().width = std::max<int32>(width, 1);
	state().height = std::max<int32>(height, 1);
}

bool
HeadlessDisplay::IsRequested()
{
	std::lock_guard<std::mutex> locked(state().mutex);
	return state().requested;
}

bool
HeadlessDisplay::IsOpen()
{
	std::lock_guard<std::mutex> locked(state().mutex);
	return state().open != nullptr;
}

void
HeadlessDisplay::SetPointer(BPoint screenWhere, uint32 buttons)
{
	std::lock_guard<std::mutex> locked(state().mutex);
	state().pointer = screenWhere;
	state().buttons = buttons;
}

void
HeadlessDisplay::SetButtons(uint32 buttons)
{
	std::lock_guard<std::mutex> locked(state().mutex);
	state().buttons = buttons;
}

status_t
HeadlessDisplay::Press(BPoint screenWhere, uint32 what, uint32 buttons)
{
	std::lock_guard<std::mutex> locked(state().mutex);
	// The pointer and buttons are recorded even when no window is hit, so GetPointer() reports
	// them although the result is B_ENTRY_NOT_FOUND.
	state().pointer = screenWhere;
	state().buttons = buttons;
	Surface* surface = surface_at(screenWhere);
	if (surface == nullptr)
		return B_ENTRY_NOT_FOUND;
	DisplayBackEnd::PostMouse(surface->fHost, what, screenWhere, buttons, 1);
	return B_OK;
}

status_t
HeadlessDisplay::MouseDown(BPoint screenWhere, uint32 buttons)
{
	return Press(screenWhere, B_MOUSE_DOWN, buttons);
}

status_t
HeadlessDisplay::MouseUp(BPoint screenWhere)
{
	{
		// A release that ends a drag drops it instead of reaching a window;
		// the window under the point stays listed while the lock is held.
		std::lock_guard<std::mutex> locked(state().mutex);
		if (HeadlessDrag::IsActive()) {
			state().pointer = screenWhere;
			state().buttons = 0;
			Surface* under = surface_at(screenWhere);
			HeadlessDrag::Drop(under != nullptr ? under->fHost : nullptr, screenWhere);
			return B_OK;
		}
	}
	// The block above has released the mutex, which Press() takes again; calling it inside would
	// deadlock.
	return Press(screenWhere, B_MOUSE_UP, 0);
}

status_t
HeadlessDisplay::KeyDown(const char* bytes)
{
	std::lock_guard<std::mutex> locked(state().mutex);
	for (auto it = state().stack.rbegin(); it != state().stack.rend(); ++it) {
		if ((*it)->fShown && (*it)->fHost->IsActive()) {
			DisplayBackEnd::PostKey((*it)->fHost, bytes, 0);
			return B_OK;
		}
	}
	return B_ENTRY_NOT_FOUND;
}

std::vector<HeadlessDisplay::WindowInfo>
HeadlessDisplay::Windows()
{
	std::lock_guard<std::mutex> locked(state().mutex);
	std::vector<WindowInfo> windows;
	for (Surface* surface : state().stack) {
		if (!surface->fShown)
			continue;
		// The title belongs to the window's thread; the lock-free copy here
		// is taken while the window cannot go away, and titles change only
		// through SetTitle(), which tests here do not race.
		windows.push_back(describe(surface->fHost));
	}
	return windows;
}

bool
HeadlessDisplay::WaitForWindow(const char* title, bigtime_t timeout, WindowInfo* info)
{
	return wait_until(timeout, [&] {
		// Of two shown windows with the same title the lower one is found. A null title on either
		// side matches nothing, as a std::string cannot be built from null.
		for (Surface* surface : state().stack) {
			WindowHost* host = surface->fHost;
			if (surface->fShown && title != nullptr && host->Title() != nullptr
				&& std::string(host->Title()) == title) {
				if (info != nullptr)
					*info = describe(host);
				return true;
			}
		}
		return false;
	});
}

bool
HeadlessDisplay::WaitForNoWindows(bigtime_t timeout)
{
	// Hidden windows count too: this holds only once their surfaces are destroyed.
	return wait_until(timeout, [] { return state().stack.empty(); });
}

status_t
HeadlessDisplay::CloseWindow(BWindow* window)
{
	std::lock_guard<std::mutex> locked(state().mutex);
	Surface* surface = find_surface(window);
	if (surface == nullptr)
		return B_BAD_VALUE;
	// Only posts the request, so B_OK does not mean that the window has closed.
	BMessage quit(B_QUIT_REQUESTED);
	return surface->fHost->PostMessage(&quit);
}

std::vector<HeadlessDisplay::AlertInfo>
HeadlessDisplay::Alerts()
{
	std::lock_guard<std::mutex> locked(state().mutex);
	std::vector<AlertInfo> alerts;
	for (const ShownAlert& shown : state().alerts)
		alerts.push_back(shown.info);
	return alerts;
}

bool
HeadlessDisplay::WaitForAlert(bigtime_t timeout, AlertInfo* info)
{
	return wait_until(timeout, [&] {
		// Alerts are kept in the order shown, so front() is the oldest one still listed.
		if (state().alerts.empty())
			return false;
		if (info != nullptr)
			*info = state().alerts.front().info;
		return true;
	});
}

status_t
HeadlessDisplay::PressAlertButton(BAlert* alert, int32 index)
{
	std::lock_guard<std::mutex> locked(state().mutex);
	for (const ShownAlert& shown : state().alerts) {
		if (shown.info.alert != alert)
			continue;
		if (index < 0 || index >= (int32)shown.info.buttons.size())
			return B_BAD_INDEX;
		// The callback runs with the mutex held: it may post to the alert but must not call back
		// into the display. An AlertGone() on another thread waits until it returns.
		return shown.choose(index);
	}
	return B_BAD_VALUE;
}

status_t
HeadlessDisplay::ReadWindow(BWindow* window, BRect rect, std::vector<uint32>* pixels, BRect* read)
{
	std::lock_guard<std::mutex> locked(state().mutex);
	Surface* surface = find_surface(window);
	if (surface == nullptr || pixels == nullptr)
		return B_BAD_VALUE;
	// The rect is in the window's own coordinates and is clipped to its pixels; copied tells which
	// part came back.
	IntRect copied;
	*pixels = surface->fHost->CopyPixels(IntRect::FromRect(rect), &copied);
	if (read != nullptr)
		*read = BRect(copied.left, copied.top, copied.right, copied.bottom);
	return B_OK;
}

uint32
HeadlessDisplay::WindowPixel(BWindow* window, int32 x, int32 y)
{
	std::vector<uint32> pixels;
	// A point outside the window gives an empty copy, caught by the size test. The value returned
	// for it is no 0x00RRGGBB colour, so it cannot be mistaken for a pixel.
	if (ReadWindow(window, BRect(x, y, x, y), &pixels) != B_OK || pixels.size() != 1)
		return 0xffffffff;
	return pixels[0];
}

std::vector<uint32>
HeadlessDisplay::ReadScreen(BRect rect)
{
	std::lock_guard<std::mutex> locked(state().mutex);
	// Both edges are inclusive, hence the - 1: a width of 640 has columns 0 to 639.
	IntRect area = IntRect::FromRect(rect).Intersect(IntRect{0, 0, state().width - 1,
		state().height - 1});
	if (!area.IsValid())
		return {};
	// Zero is black, which remains wherever no window lies.
	std::vector<uint32> screen((size_t)area.Width() * area.Height(), 0);
	// Runs from bottom to top, so a higher window overwrites the ones below it.
	for (Surface* surface : state().stack) {
		if (!surface->fShown)
			continue;
		IntRect frame = IntRect::FromRect(surface->fHost->Frame());
		IntRect copied;
		// Asks for the screen area in window coordinates. With area.left 100 and frame.left 120
		// the left edge is -20, which clipping raises to 0.
		std::vector<uint32> pixels = surface->fHost->CopyPixels(
			IntRect{area.left - frame.left, area.top - frame.top, area.right - frame.left,
				area.bottom - frame.top},
			&copied);
		for (int32 y = copied.top; y <= copied.bottom; y++) {
			for (int32 x = copied.left; x <= copied.right; x++) {
				// Maps a window pixel back to the screen buffer: in that example x = 0 lands in
				// column 0 + 120 - 100 = 20 and is read from column 0 of the copy.
				screen[(size_t)(y + frame.top - area.top) * area.Width() + x + frame.left
					- area.left] =
					pixels[(size_t)(y - copied.top) * copied.Width() + x - copied.left];
			}
		}
	}
	return screen;
}

uint32
HeadlessDisplay::ScreenPixel(int32 x, int32 y)
{
	std::vector<uint32> pixel = ReadScreen(BRect(x, y, x, y));
	return pixel.size() == 1 ? pixel[0] : 0xffffffff;
}

DisplayBackEnd*
HeadlessDisplay::Create()
{
	std::lock_guard<std::mutex> locked(state().mutex);
	HeadlessDisplay* display = new HeadlessDisplay(state().width, state().height);
	state().open = display;
	return display;
}

HeadlessDisplay::HeadlessDisplay(int32 width, int32 height)
	: fWidth(width)
	, fHeight(height)
{
}

HeadlessDisplay::~HeadlessDisplay()
{
	std::lock_guard<std::mutex> locked(state().mutex);
	// A newer display may already be recorded, as SetCurrent() deletes the old one after the new
	// one was made; its entry must stay.
	if (state().open == this)
		state().open = nullptr;
	// The stack is left alone, because each surface looks itself up there in its destructor.
	state().alerts.clear();
	state().pointer = B_ORIGIN;
	state().buttons = 0;
	// A drag left pressed goes with the display.
	HeadlessDrag::Drop(nullptr, B_ORIGIN);
}

const char*
HeadlessDisplay::Name() const
{
	return "headless";
}

BRect
HeadlessDisplay::ScreenFrame() const
{
	return BRect(0, 0, fWidth - 1, fHeight - 1);
}

DisplayWindow*
HeadlessDisplay::CreateWindow(WindowHost* host)
{
	return new Surface(host);
}

void
HeadlessDisplay::GetPointer(BPoint* where, uint32* buttons)
{
	std::lock_guard<std::mutex> locked(state().mutex);
	if (where != nullptr)
		*where = state().pointer;
	if (buttons != nullptr)
		*buttons = state().buttons;
}

status_t
HeadlessDisplay::StartDrag(DisplayWindow*, const void* data, size_t size, BPoint offset, BRect)
{
	BPoint pressed;
	uint32 buttons;
	GetPointer(&pressed, &buttons);
	// A drag ends at the release, so none starts once the buttons are up.
	if (buttons == 0)
		return B_CANCELED;
	return HeadlessDrag::Start(data, size, offset, pressed);
}

void
HeadlessDisplay::AlertShown(BAlert* alert, const AlertReport& report)
{
	ShownAlert shown;
	shown.info.alert = alert;
	shown.info.title = report.title;
	shown.info.text = report.text;
	shown.info.buttons = report.buttons;
	// The callback is copied, so it stays callable after the report is gone, until AlertGone()
	// drops the record.
	shown.choose = report.choose;
	std::lock_guard<std::mutex> locked(state().mutex);
	state().alerts.push_back(shown);
}

void
HeadlessDisplay::AlertGone(BAlert* alert)
{
	std::lock_guard<std::mutex> locked(state().mutex);
	std::vector<ShownAlert>& alerts = state().alerts;
	// Matches by address alone and removes nothing when the alert is not listed, as after the
	// display's destructor cleared the list.
	alerts.erase(std::remove_if(alerts.begin(), alerts.end(),
					 [alert](const ShownAlert& shown) { return shown.info.alert == alert; }),
		alerts.end());
}
