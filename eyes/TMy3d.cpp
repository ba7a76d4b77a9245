#include "TMy3d.h"

#include "Alert.h"
#include "Application.h"
#include "Bitmap.h"
#include "Gaze.h"
#include "Message.h"
#include "Screen.h"
#include "Signature.h"
#include "Window.h"
#include "shape.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>

REGISTER_ARCHIVABLE_CLASS(TMy3d);

BPoint TMy3d::mouse_point = B_ORIGIN;

namespace {

// Guards mouse_point across windows; always taken inside a window's lock.
std::mutex sMousePointLock;
// rand() is the process's one random source for every watcher.
std::mutex sRandomLock;
// Whether new eyes start their watchers; see SetStartWatchers().
std::atomic<bool> sStartWatchers{true};

constexpr rgb_color kBlack = {0, 0, 0, 255};

// Holds the window's updates for the span of a tick. The eyes of a panel
// tick together, each announcing itself before it waits for the window's
// lock; the last of them to finish shows all their frames in one go.
class TickUpdates {
public:
	explicit TickUpdates(BWindow* window)
		: fWindow(window)
	{
		fWindow->DisableUpdates();
	}
	~TickUpdates() { fWindow->EnableUpdates(); }

	TickUpdates(const TickUpdates&) = delete;
	TickUpdates& operator=(const TickUpdates&) = delete;

private:
	BWindow* fWindow;
};

const char* const kAboutText =
	"Vistrel\n"
	"A panel of eyes that follow your pointer around the screen,\n"
	"drawn by a little software renderer of their own.\n"
	"Made with care by the Vistrel developers.\n";

}

// The eyes render at the display's scale, sharp on a screen of any density.
TMy3d::TMy3d(BRect frame, int32 resizingMode, int32 width, int32 height)
	: T3d(frame, resizingMode, width, height, BScreen().Scale())
{
	InitFunc();
}

TMy3d::TMy3d(BMessage* archive)
	: T3d(archive, BScreen().Scale())
{
	// The watcher is reserved from the budget of the instantiation that
	// builds the eye; without room the eye starts none, and the
	// instantiation is refused.
	may_start_watcher = instantiation_reserve(0, 1);
	InitFunc();
}

TMy3d::~TMy3d()
{
	StopWatcher();
	if (attached_sem >= 0)
		delete_sem(attached_sem);
	attached_sem = -1;
	delete eye_shape;
	eye_shape = nullptr;
	delete shown_bitmap;
	shown_bitmap = nullptr;
}

void
TMy3d::InitFunc()
{
	SetViewColor(kBlack);
	main_view.store(0, std::memory_order_release);
	quitting.store(false, std::memory_order_release);
	idle_ticks = 0;
	yaw = 0;
	pitch = 0;
	roll = 0;

	// The watcher starts before the model exists: its ticks do nothing
	// until the view is in a window, which it cannot be before the
	// constructor has returned.
	watcher_thread = -1;
	if (may_start_watcher && sStartWatchers.load(std::memory_order_acquire)) {
		attached_sem = create_sem(0, "eye attached");
		watcher_thread = spawn_thread(_mouse_watcher, "mouse watcher", B_NORMAL_PRIORITY, this);
	}
	if (watcher_thread >= 0 && resume_thread(watcher_thread) != B_OK) {
		// A thread that never ran has nothing to stop; let it go.
		kill_thread(watcher_thread);
		watcher_thread = -1;
	}

	TShape* shape = new (std::nothrow) TShape(this);
	if (shape != nullptr)
		add_eye(shape, 0, 0, 0, 100);
	SetShape(shape);

	if (bitmap != nullptr) {
		shown_bitmap = new (std::nothrow) BBitmap(bitmap->Bounds(), B_COLOR_8_BIT, false, false);
		if (shown_bitmap != nullptr && shown_bitmap->InitCheck() != B_OK) {
			delete shown_bitmap;
			shown_bitmap = nullptr;
		}
	}

	view_bounds = Bounds();
}

void
TMy3d::SetStartWatchers(bool start)
{
	sStartWatchers.store(start, std::memory_order_release);
}

void
TMy3d::MainView()
{
	main_view.store(1, std::memory_order_release);
}

void
TMy3d::SetShape(TShape* shape)
{
	eye_shape = shape;
}

void
TMy3d::StopWatcher()
{
	quitting.store(true, std::memory_order_release);
	if (watcher_thread < 0)
		return;
	// The kill interrupts the watcher's wait for the window's lock or its
	// pause; the loop then sees quitting and returns.
	kill_thread(watcher_thread);
	status_t exitValue;
	wait_for_thread(watcher_thread, &exitValue);
	watcher_thread = -1;
}

int32
TMy3d::_mouse_watcher(void* data)
{
	TMy3d* eye = (TMy3d*)data;
	while (!eye->quitting.load(std::memory_order_acquire)) {
		eye->MouseWatcher();
		if (eye->quitting.load(std::memory_order_acquire) || !eye->PauseUntilNextTick())
			break;
	}
	return 0;
}

bigtime_t
TMy3d::NextTick(bigtime_t now)
{
	return (now / kTickInterval + 1) * kTickInterval;
}

bool
TMy3d::PauseUntilNextTick()
{
	bigtime_t next = NextTick(system_time());
	if (Window() != nullptr || attached_sem < 0)
		return snooze_until(next, B_SYSTEM_TIMEBASE) != B_INTERRUPTED;
	status_t status = acquire_sem_etc(attached_sem, 1, B_CAN_INTERRUPT | B_ABSOLUTE_TIMEOUT, next);
	return status != B_INTERRUPTED;
}

void
TMy3d::AttachedToWindow()
{
	T3d::AttachedToWindow();
	if (attached_sem >= 0)
		release_sem(attached_sem);
}

BPoint
TMy3d::MousePoint()
{
	std::lock_guard<std::mutex> locked(sMousePointLock);
	return mouse_point;
}

void
TMy3d::SetMousePoint(BPoint point)
{
	std::lock_guard<std::mutex> locked(sMousePointLock);
	mouse_point = point;
}

bool
TMy3d::LockWindow(BWindow* window, bool* took)
{
	*took = false;
	if (!window->IsLocked()) {
		// A watcher that is being stopped was killed: its Lock() refuses
		// at once, or stops waiting, and the tick ends here.
		if (!window->Lock())
			return false;
		*took = true;
	}
	// The view may have been taken out of the window while this thread
	// waited for the lock.
	if (Window() != window) {
		UnlockWindow(window, *took);
		*took = false;
		return false;
	}
	return true;
}

void
TMy3d::UnlockWindow(BWindow* window, bool took)
{
	if (took)
		window->Unlock();
}

int16
TMy3d::RandomAxes()
{
	std::lock_guard<std::mutex> locked(sRandomLock);
	return (int16)(rand() % 4 + 1);
}

void
TMy3d::MouseWatcher()
{
	// FIXME: between this read and the Lock() below the view could be taken
	// out of its window and the window deleted while the view lives on;
	// the window's lock then belongs to freed memory. A window deletes its
	// views (which waits for their watchers) before itself, and nothing in
	// the program moves an eye out of a window, so only a host that did so
	// could meet this.
	BWindow* window = Window();
	if (window == nullptr)
		return;
	TickUpdates held(window);

	BPoint point;
	bool took;
	if (!LockWindow(window, &took))
		return;
	if (main_view.load(std::memory_order_acquire) != 0) {
		uint32 buttons;
		GetMouse(&point, &buttons, false);
		ConvertToScreen(&point);
		SetMousePoint(point);
	} else {
		point = MousePoint();
	}
	ConvertFromScreen(&point);
	UnlockWindow(window, took);

	if (point == last_point) {
		if (idle_ticks < INT32_MAX)
			idle_ticks++;
		if (idle_ticks <= kRestingTicks) {
			wander_axes = RandomAxes();
			return;
		}
		// The angles grow without wrapping; the sum is formed in double.
		if (wander_axes & kWanderRoll)
			roll = roll + kWanderStep;
		if (wander_axes & kWanderPitch)
			pitch = pitch + kWanderStep;
		if (wander_axes & kWanderYaw)
			yaw = yaw + kWanderStep;
	} else {
		last_point = point;
		idle_ticks = 0;
		long double dx = (long double)point.x
			- ((long double)view_bounds.left + view_bounds.right) * 0.5L;
		long double dy = (long double)point.y
			- ((long double)view_bounds.top + view_bounds.bottom) * 0.5L;
		pitch = gaze_angle_vertical(dy);
		yaw = gaze_angle_horizontal(dx);
	}
	RenderFrame(window);
}

void
TMy3d::RenderFrame(BWindow* window)
{
	clear();
	if (eye_shape != nullptr) {
		float cx = (float)((view_bounds.left + view_bounds.right) * 0.5);
		float cy = (float)((view_bounds.top + view_bounds.bottom) * 0.5);
		eye_shape->draw(roll, pitch, yaw, cx, cy);
	}

	bool took;
	if (!LockWindow(window, &took))
		return;
	if (shown_bitmap != nullptr)
		memcpy(shown_bitmap->Bits(), bitmap->Bits(), (size_t)bitmap->BitsLength());
	T3d::Draw();
	UnlockWindow(window, took);
}

void
TMy3d::Draw(BRect updateRect)
{
	if (shown_bitmap == nullptr) {
		T3d::Draw(updateRect);
		return;
	}
	DrawCanvas(shown_bitmap);
}

void
TMy3d::AboutRequested()
{
	BAlert* alert = new (std::nothrow)
		BAlert("", kAboutText, "Okay", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	if (alert != nullptr)
		alert->Go();
}

void
TMy3d::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_ABOUT_REQUESTED:
			AboutRequested();
			break;
		case B_QUIT_REQUESTED:
			if (be_app != nullptr)
				be_app->PostMessage(B_QUIT_REQUESTED);
			break;
		default:
			T3d::MessageReceived(message);
			break;
	}
}

void
TMy3d::MouseDown(BPoint where)
{
	uint32 buttons;
	GetMouse(&where, &buttons, true);
	while (buttons != 0) {
		GetMouse(&where, &buttons, true);
		snooze(kReleasePollInterval);
	}
	AboutRequested();
}

status_t
TMy3d::Archive(BMessage* archive, bool deep) const
{
	(void)deep;
	if (archive == nullptr)
		return B_BAD_VALUE;
	// An eye has no children; the base view is archived deep whatever the
	// caller asked.
	T3d::Archive(archive, true);
	archive->AddString("class", "TMy3d");
	archive->AddString("add_on", kAppSignature);
	archive->AddInt32("size_x", size_x);
	archive->AddInt32("size_y", size_y);
	archive->AddRect("bounds", Bounds());
	return B_OK;
}

BArchivable*
TMy3d::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "TMy3d"))
		return nullptr;
	return new (std::nothrow) TMy3d(archive);
}
