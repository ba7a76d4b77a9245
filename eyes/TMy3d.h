// One eye: a canvas that owns an eyeball model and a watcher thread. Every
// 30 ms the watcher finds out where the pointer is, turns the eyeball to look
// at it (or, once the pointer has rested for 500 ticks, rolls it about), and
// redraws the canvas into the view. A click on the eye opens the about box.
//
// The ticks of every eye of the process fall on one grid of 30 ms: each
// pause lasts until the grid's next point, so the eyes of a panel wake
// together (one wake-up of the machine, and their frames reach the screen
// together) and a tick's own time does not stretch the period. An eye that
// is in no window waits for the grid's next point or for the moment it is
// added to one, whichever comes first, so that its first frame is drawn
// at once rather than after a pause. A tick holds its window's updates
// (BWindow::DisableUpdates), so the frames of eyes that tick together reach
// the screen in one flush rather than one each.
//
// Thread rules:
// - The view is made, handled (MouseDown, MessageReceived) and deleted on its
//   window's thread, or on its maker's thread before it is in a window.
// - The watcher thread owns the gaze state (the angles, last_point,
//   idle_ticks, wander_axes), the model and the canvas's working bitmap; it
//   renders into them without any lock. It takes the window's lock only to
//   read the pointer and convert it, and to publish a finished frame.
// - shown_bitmap is what the view shows. It is written only under the
//   window's lock, which Draw(BRect) also runs under, so a repaint by the
//   window's thread always shows a whole frame, never a half-rendered one.
// - mouse_point is written by main views and read by the others under their
//   window's lock and, since two windows of one process may each have a
//   main view, under a process-wide mutex taken inside it.
// - main_view and quitting are atomic flags that the watcher reads each tick.
// - The destructor may run with the window's lock held while the watcher
//   waits for that lock. It sets quitting and kills the watcher, which
//   interrupts its wait for the lock (the tick then ends without touching
//   the window) or its pause; then it waits for the thread, which is bounded
//   because every point where the watcher blocks can be interrupted. Only
//   then does it release the model and the canvas.
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_TMY3D_H
#define VISTREL_TMY3D_H

#include "EyeGeometry.h"
#include "OS.h"
#include "t3d.h"

#include <atomic>

class BBitmap;
class BMessage;
class BWindow;
class TShape;

class TMy3d : public T3d {
public:
	// An eye in the view frame with a canvas of size_x × size_y pixels.
	TMy3d(BRect frame, int32 resizingMode, int32 width, int32 height);
	// An eye rebuilt from its archive: the frame and canvas size come back,
	// the gaze starts from rest, and it is not a main view. Its watcher is
	// reserved from the instantiation's budget first.
	explicit TMy3d(BMessage* archive);
	virtual ~TMy3d();

	// Null unless the archive names the class "TMy3d".
	static BArchivable* Instantiate(BMessage* archive);
	// Writes the view's fields, "class", "add_on", "size_x", "size_y" and
	// "bounds"; B_BAD_VALUE for a null message, B_OK otherwise.
	status_t Archive(BMessage* archive, bool deep = true) const override;
	// B_ABOUT_REQUESTED opens the about box; B_QUIT_REQUESTED asks the
	// application to quit; anything else goes to the view.
	void MessageReceived(BMessage* message) override;
	// Waits until every button is released, then opens the about box.
	void MouseDown(BPoint where) override;
	// Shows the last finished frame.
	void Draw(BRect updateRect) override;
	// Lets the watcher tick at once.
	void AttachedToWindow() override;

	// The about box, which depends on no eye: shown and waited for.
	static void AboutRequested();

	// The set-up that both constructors share: black view colour, gaze at
	// rest, the watcher started, the eyeball made.
	void InitFunc();
	// Makes this eye the one that reads the pointer and publishes it.
	void MainView();
	void SetShape(TShape* shape);
	// One tick of the watcher: it reads the pointer under the window's
	// lock (the main view reads it from the display and publishes it, the
	// others take what was published). When the pointer moved, the gaze
	// turns towards it; after kRestingTicks still ticks, the eye wanders;
	// either way it draws a frame, and in between it draws nothing.
	void MouseWatcher();
	// The watcher's entry; data is the eye.
	static int32 _mouse_watcher(void* data);
	// The next point of the ticks' grid after the time.
	static bigtime_t NextTick(bigtime_t now);
	// For harnesses that build eyes by the thousand only to look at them
	// and throw them away (the archive fuzzer): eyes made after
	// SetStartWatchers(false) start no watcher, until it is set true again
	// (the default). Any thread may call it.
	static void SetStartWatchers(bool start);
	// Ends the watcher and waits for it. The view stays usable, and ticks
	// can still be run by hand with MouseWatcher(). The destructor calls it.
	void StopWatcher();

	// The pointer as last published by a main view, in screen coordinates.
	static BPoint MousePoint();
	static void SetMousePoint(BPoint point);

	// The gaze state. It belongs to the watcher: read it on the watcher's
	// thread, or after StopWatcher().
	float Roll() const { return roll; }
	float Pitch() const { return pitch; }
	float Yaw() const { return yaw; }
	BPoint LastPoint() const { return last_point; }
	int32 IdleTicks() const { return idle_ticks; }
	int16 WanderAxes() const { return wander_axes; }
	bool IsMainView() const { return main_view.load(std::memory_order_acquire) != 0; }
	thread_id WatcherThread() const { return watcher_thread; }
	TShape* Shape() const { return eye_shape; }

	static constexpr bigtime_t kTickInterval = 30000;
	static constexpr bigtime_t kReleasePollInterval = 20000;
	static constexpr int32 kRestingTicks = 500;
	static constexpr double kWanderStep = 0.05;

	// Bits of wander_axes: the angles that wandering advances.
	enum {
		kWanderRoll = 0x1,
		kWanderPitch = 0x2,
		kWanderYaw = 0x4,
	};

private:
	// Takes the window's lock unless the calling thread holds it already;
	// *took tells whether this call took it. False when the lock cannot be
	// had (the window is going away, or the calling watcher was killed), or
	// when the view has left that window meanwhile.
	bool LockWindow(BWindow* window, bool* took);
	static void UnlockWindow(BWindow* window, bool took);
	// How a tick ends once the angles are set: the frame is rendered
	// without the window's lock, so that the window's thread is not kept
	// waiting, and then copied into the shown frame under it.
	void RenderFrame(BWindow* window);
	// rand() % 4 + 1, with rand() shared safely between watchers.
	static int16 RandomAxes();
	// The watcher's pause between two ticks; false when it was killed.
	bool PauseUntilNextTick();

	TShape* eye_shape = nullptr;
	float roll = 0;
	float pitch = 0;
	float yaw = 0;
	// No pointer position equals this one, so the first live tick draws.
	BPoint last_point{__builtin_nanf(""), __builtin_nanf("")};
	int32 idle_ticks = 0;
	int16 wander_axes = kWanderRoll;
	thread_id watcher_thread = -1;
	// Released when the view joins a window, to end a pause of the watcher
	// out of any window early.
	sem_id attached_sem = -1;
	// False for an eye whose watcher did not fit its instantiation's budget.
	bool may_start_watcher = true;
	std::atomic<int32> main_view{0};
	std::atomic<bool> quitting{false};
	BRect view_bounds;
	// The frame on the screen; the canvas's own bitmap is the one the
	// watcher renders into.
	BBitmap* shown_bitmap = nullptr;

	static BPoint mouse_point;
};

#endif
