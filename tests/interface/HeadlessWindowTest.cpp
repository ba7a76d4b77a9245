// Windows, views and alerts on the headless display: what a user would see
// and do, without an X server.
#include "Alert.h"
#include "Bitmap.h"
#include "CaseName.h"
#include "HeadlessAppTest.h"
#include "HeadlessDisplay.h"
#include "Message.h"
#include "PaletteView.h"
#include "OS.h"
#include "Screen.h"
#include "View.h"
#include "Window.h"

#include "Eventually.h"

#include <gtest/gtest.h>
#include <string.h>

#include <atomic>

namespace {

// Times here are in microseconds, so this is five seconds. It is a limit for waits that normally
// end much sooner, not a delay.
constexpr bigtime_t kBound = 5000000;
// The three flags are the bits 0x02, 0x10 and 0x40, which is why the first test expects Flags() to
// return 0x52.
constexpr uint32 kMainFlags = B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK | B_NOT_ZOOMABLE;

// Packs a colour as 0x00RRGGBB, the form the display's pixel readers return, and drops alpha:
// {255, 0, 0, 255} becomes 0xff0000.
uint32
rgb(rgb_color c)
{
	return (uint32)c.red << 16 | (uint32)c.green << 8 | c.blue;
}

// A window that closes the application with it, as the program's main
// window does, and records where its QuitRequested() ran.
class TestWindow : public BWindow {
public:
	TestWindow(BRect frame, const char* title, uint32 flags = kMainFlags)
		: BWindow(frame, title, B_TITLED_WINDOW, flags)
	{
	}

	// Records the call before it looks at agree, so a refused request is seen too. On a yes it
	// posts the application's own quit request before it returns, so closing this window also ends
	// Run().
	bool QuitRequested() override
	{
		quitThread = find_thread(nullptr);
		quitWithLock = IsLocked();
		// Counted last: a test that has seen quitAsks change can rely on quitThread and
		// quitWithLock being set.
		quitAsks++;
		if (!agree)
			return false;
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}

	// Atomic, like the fields below, because the test's thread sets or reads them while the
	// window's thread runs QuitRequested().
	std::atomic<bool> agree{true};
	std::atomic<thread_id> quitThread{-1};
	std::atomic<bool> quitWithLock{false};
	std::atomic<int> quitAsks{0};
};

class ClickView : public BView {
public:
	explicit ClickView(BRect frame)
		: BView(frame, "click", B_FOLLOW_NONE, B_WILL_DRAW)
	{
	}
	// The coordinates are stored before downs goes up, so a test that waits for the count then
	// reads the position of that same click.
	void MouseDown(BPoint where) override
	{
		lastX = where.x;
		lastY = where.y;
		downs++;
	}
	std::atomic<int> downs{0};
	std::atomic<float> lastX{-1}, lastY{-1};
};

class HeadlessWindowTest : public HeadlessAppTest {};

TEST_F(HeadlessWindowTest, AShownWindowHasItsExactFrameAndTitle)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	window->Show();
	HeadlessDisplay::WindowInfo info;
	ASSERT_TRUE(HeadlessDisplay::WaitForWindow("Vistrel", kBound, &info));
	EXPECT_EQ(info.window, window);
	// A BRect includes its right and bottom edges: 305 - 100 = 205 is the width, yet the window is
	// 206 pixels wide.
	EXPECT_EQ(info.frame, BRect(100, 100, 305, 206));
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 205, 106));
	EXPECT_EQ(window->Flags(), 0x52u);
	window->Unlock();
	// 206 × 107 pixels of content, no more.
	EXPECT_NE(HeadlessDisplay::WindowPixel(window, 205, 106), 0xffffffffu);
	// One past the last column, and on the next line one past the last row. Packed colours leave
	// the top byte zero, so 0xffffffff cannot be mistaken for one.
	EXPECT_EQ(HeadlessDisplay::WindowPixel(window, 206, 106), 0xffffffffu);
	EXPECT_EQ(HeadlessDisplay::WindowPixel(window, 205, 107), 0xffffffffu);
}

TEST_F(HeadlessWindowTest, MoveToAndFrameAgreeWithTheScreen)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	BView* view = new BView(window->Bounds(), "panel", B_FOLLOW_NONE, B_WILL_DRAW);
	view->SetViewColor(0, 0, 0);
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(HeadlessDisplay::WaitForWindow("Vistrel", kBound));
	ASSERT_TRUE(window->Lock());
	window->MoveTo(300, 200);
	// MoveTo() keeps the size: 300 + 205 = 505 and 200 + 106 = 306.
	EXPECT_EQ(window->Frame(), BRect(300, 200, 505, 306));
	window->Unlock();
	std::vector<HeadlessDisplay::WindowInfo> windows = HeadlessDisplay::Windows();
	ASSERT_EQ(windows.size(), 1u);
	EXPECT_EQ(windows[0].frame, BRect(300, 200, 505, 306));
	ASSERT_TRUE(eventually([] { return HeadlessDisplay::ScreenPixel(300, 200) == 0; }));
	EXPECT_EQ(HeadlessDisplay::ScreenPixel(505, 306), 0u);
	// The screen's own colour elsewhere is black too, so compare with the
	// window's background colour where the panel does not reach.
	EXPECT_EQ(HeadlessDisplay::ScreenPixel(506, 306), 0u);
}

TEST_F(HeadlessWindowTest, TheCloseBoxAsksTheWindowOnItsThreadAndAYesEndsTheApplication)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	window->Show();
	ASSERT_TRUE(HeadlessDisplay::WaitForWindow("Vistrel", kBound));
	// Read before the close, because the window pointer must not be used once the window has gone.
	thread_id windowThread = window->Thread();
	ASSERT_GE(windowThread, 0);
	ASSERT_EQ(HeadlessDisplay::CloseWindow(window), B_OK);
	// Run() returns by itself: the window asked the application to quit
	// and every window is gone.
	ASSERT_TRUE(fRunner->WaitForEnd());
	EXPECT_TRUE(HeadlessDisplay::Windows().empty());
	EXPECT_EQ(fApp->CountWindows(), 0);
}

TEST_F(HeadlessWindowTest, QuitRequestedRunsOnTheWindowsThreadWithTheWindowLocked)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	// Set before Show(), so the window's thread finds the refusal in place at the first request.
	window->agree = false;
	window->Show();
	ASSERT_TRUE(HeadlessDisplay::WaitForWindow("Vistrel", kBound));
	// B_OK means only that the request was delivered. The window's answer comes later on its own
	// thread, hence the wait for quitAsks.
	ASSERT_EQ(HeadlessDisplay::CloseWindow(window), B_OK);
	ASSERT_TRUE(eventually([&] { return window->quitAsks == 1; }));
	EXPECT_EQ(window->quitThread, window->Thread());
	EXPECT_TRUE(window->quitWithLock);
	// A no keeps the window open.
	snooze(20000);
	EXPECT_EQ(HeadlessDisplay::Windows().size(), 1u);
	// Back to yes, so that a later quit request is not refused by this window.
	window->agree = true;
}

struct FirstClickCase {
	const char* name;
	uint32 flags;
	// 1 when the click that activates the window is also passed to the view, 0 when it is used up
	// by the activation.
	int downsAfterFirstClick;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FirstClickCase. Without it a failure would print the raw bytes of the case.
void
PrintTo(const FirstClickCase& c, std::ostream* out)
{
	*out << c.name;
}

class FirstClickTest : public HeadlessWindowTest,
					   public ::testing::WithParamInterface<FirstClickCase> {};

TEST_P(FirstClickTest, AClickOnAnInactiveWindowReachesTheViewOnlyWithFirstClickAccepted)
{
	const FirstClickCase& c = GetParam();
	TestWindow* target = new TestWindow(BRect(100, 100, 305, 206), "target", c.flags);
	ClickView* view = new ClickView(BRect(10, 10, 109, 109));
	target->AddChild(view);
	target->Show();
	// Each window shows itself on its own thread: the other one is shown,
	// and so made active, only once the target is on screen.
	ASSERT_TRUE(HeadlessDisplay::WaitForWindow("target", kBound));
	// Starts at x = 600, clear of the target, whose right edge is 305, so the click at (150, 130)
	// can hit only the target.
	TestWindow* other = new TestWindow(BRect(600, 100, 805, 206), "other", 0);
	other->Show();
	ASSERT_TRUE(HeadlessDisplay::WaitForWindow("other", kBound));
	// Both halves are awaited: the click tests first-click handling only if the target is inactive
	// when it comes.
	ASSERT_TRUE(eventually([&] { return other->IsActive() && !target->IsActive(); }));

	ASSERT_EQ(HeadlessDisplay::MouseDown(BPoint(150, 130)), B_OK);
	ASSERT_EQ(HeadlessDisplay::MouseUp(BPoint(150, 130)), B_OK);
	ASSERT_TRUE(eventually([&] { return target->IsActive(); }));
	// An absent click cannot be waited for. The pause gives a press that was wrongly passed on
	// time to reach the view before the count is checked.
	snooze(20000);
	EXPECT_EQ(view->downs, c.downsAfterFirstClick);
	// Once active, every click reaches the view, in its own coordinates.
	ASSERT_EQ(HeadlessDisplay::MouseDown(BPoint(150, 130)), B_OK);
	// The count goes on from the first click: 2 for a window that accepts it, 1 for one that does
	// not.
	ASSERT_TRUE(eventually([&] { return view->downs == c.downsAfterFirstClick + 1; }));
	// The screen point less the window's origin and the view's: 150 - 100 - 10 = 40, and 130 - 100
	// - 10 = 20 for y.
	EXPECT_EQ(view->lastX, 40.f);
	EXPECT_EQ(view->lastY, 20.f);
	HeadlessDisplay::MouseUp(BPoint(150, 130));
}

INSTANTIATE_TEST_SUITE_P(Flags, FirstClickTest,
	::testing::Values(FirstClickCase{"accepted", kMainFlags, 1},
		FirstClickCase{"activatesOnly", B_NOT_RESIZABLE, 0}),
	case_name<FirstClickCase>);

TEST_F(HeadlessWindowTest, GetMouseReportsAPointerOutsideTheWindowInViewCoordinates)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	// Starts at x = 99 in the window, so the view's origin on the screen is (199, 100).
	BView* view = new BView(BRect(99, 0, 198, 99), "eye", B_FOLLOW_NONE, B_WILL_DRAW);
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(HeadlessDisplay::WaitForWindow("Vistrel", kBound));
	HeadlessDisplay::SetPointer(BPoint(900, 20), B_SECONDARY_MOUSE_BUTTON);
	ASSERT_TRUE(window->Lock());
	BPoint where;
	uint32 buttons = 0;
	// With false the queue is left out of it, and the pointer's present position is reported.
	view->GetMouse(&where, &buttons, false);
	// This is (701, -80). The point lies right of the view and above it, and must be neither
	// clipped nor made positive.
	EXPECT_EQ(where, BPoint(900 - 199, 20 - 100));
	EXPECT_EQ(buttons, (uint32)B_SECONDARY_MOUSE_BUTTON);
	BPoint screen = where;
	view->ConvertToScreen(&screen);
	EXPECT_EQ(screen, BPoint(900, 20));
	window->Unlock();
}

TEST_F(HeadlessWindowTest, GetMouseWithTheQueueTakesPendingPressAndReleaseFirst)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	BView* view = new BView(window->Bounds(), "panel", B_FOLLOW_NONE, 0);
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(HeadlessDisplay::WaitForWindow("Vistrel", kBound));
	// With the window locked its thread cannot take the click first.
	ASSERT_TRUE(window->Lock());
	HeadlessDisplay::MouseDown(BPoint(120, 110), B_PRIMARY_MOUSE_BUTTON);
	HeadlessDisplay::MouseUp(BPoint(121, 111));
	// Moves the pointer after both clicks are queued. If GetMouse() skipped the queue, the first
	// read would give (400, 400) instead of (20, 10).
	HeadlessDisplay::SetPointer(BPoint(500, 500), 0);
	BPoint where;
	uint32 buttons = 0;
	// Each call with true takes one queued mouse event, oldest first: the press, then the release.
	view->GetMouse(&where, &buttons, true);
	EXPECT_EQ(buttons, (uint32)B_PRIMARY_MOUSE_BUTTON);
	EXPECT_EQ(where, BPoint(20, 10));
	view->GetMouse(&where, &buttons, true);
	EXPECT_EQ(buttons, 0u);
	EXPECT_EQ(where, BPoint(21, 11));
	// Nothing queued any more: the pointer as it is now.
	view->GetMouse(&where, &buttons, true);
	// The queue is empty now, so the answer is (500, 500) less the window's origin of (100, 100).
	EXPECT_EQ(where, BPoint(400, 400));
	window->Unlock();
}

TEST_F(HeadlessWindowTest, DrawBitmapShowsEachIndexInItsPaletteColour)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	PaletteView* view = new PaletteView(BRect(10, 10, 59, 59), BPoint(2, 3));
	window->AddChild(view);
	window->Show();
	// Waits for a draw, not just for the window, since a window can be on screen before its view
	// has painted.
	ASSERT_TRUE(eventually([&] { return view->draws > 0; }));
	// The count may go up while Draw() is still running. Draw() runs with the window locked, so
	// getting the lock here means that drawing has finished.
	ASSERT_TRUE(window->Lock());
	window->Unlock();
	BScreen screen(window);
	for (int32 i = 0; i < 256; i++) {
		// The indices lie in rows of 16, starting at the view's origin plus the bitmap's offset.
		// Index 37 is column 5, row 2, so x = 17 and y = 15 in the window, and (117, 115) on the
		// screen.
		int32 x = 10 + 2 + i % 16, y = 10 + 3 + i / 16;
		ASSERT_EQ(HeadlessDisplay::WindowPixel(window, x, y), rgb(screen.ColorForIndex(i)))
			<< "index " << i;
		ASSERT_EQ(HeadlessDisplay::ScreenPixel(100 + x, 100 + y), rgb(screen.ColorForIndex(i)))
			<< "index " << i;
	}
	// Around the bitmap the view colour shows.
	EXPECT_EQ(HeadlessDisplay::WindowPixel(window, 11, 12), 0u);
	// The last pixel of the view, well past the last palette pixel at (27, 28).
	EXPECT_EQ(HeadlessDisplay::WindowPixel(window, 59, 59), 0u);
}

// Fills itself with its high colour in Draw().
class FillView : public BView {
public:
	FillView(BRect frame, rgb_color color)
		: BView(frame, "fill", B_FOLLOW_NONE, B_WILL_DRAW)
	{
		SetHighColor(color);
		// Keeps the background from being erased before Draw(), so the pixels checked come from
		// the fill itself.
		SetViewColor(B_TRANSPARENT_COLOR);
	}
	// Fills the whole bounds whatever the update rectangle is, and so leaves it to the clipping to
	// protect children and siblings.
	void Draw(BRect) override { FillRect(Bounds()); }
};

TEST_F(HeadlessWindowTest, ChildrenAndLaterSiblingsClipAViewsDrawing)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	FillView* panel = new FillView(window->Bounds(), rgb_color{255, 255, 255, 255});
	FillView* below = new FillView(BRect(0, 0, 99, 99), rgb_color{255, 0, 0, 255});
	// Overlaps the red view from (90, 90) to (99, 99). So (95, 95) tests the overlap, (50, 50) the
	// red view alone and (150, 50) the bare panel.
	FillView* above = new FillView(BRect(90, 90, 120, 105), rgb_color{0, 0, 255, 255});
	panel->AddChild(below);
	panel->AddChild(above);
	window->AddChild(panel);
	window->Show();
	ASSERT_TRUE(eventually([&] { return HeadlessDisplay::WindowPixel(window, 95, 95) == 0xffu; }));
	EXPECT_EQ(HeadlessDisplay::WindowPixel(window, 50, 50), 0xff0000u);
	EXPECT_EQ(HeadlessDisplay::WindowPixel(window, 150, 50), 0xffffffu);
	// A later draw of the lower sibling, from another thread under the
	// lock, leaves the sibling above it alone.
	ASSERT_TRUE(window->Lock());
	below->SetHighColor(0, 255, 0);
	below->FillRect(below->Bounds());
	window->Unlock();
	EXPECT_EQ(HeadlessDisplay::WindowPixel(window, 50, 50), 0x00ff00u);
	EXPECT_EQ(HeadlessDisplay::WindowPixel(window, 95, 95), 0xffu);
	// Without the lock a draw does nothing.
	below->SetHighColor(1, 2, 3);
	below->FillRect(below->Bounds());
	// Still the green from the locked fill; had the unlocked one worked, this would be 0x010203.
	EXPECT_EQ(HeadlessDisplay::WindowPixel(window, 50, 50), 0x00ff00u);
}

// Opens an alert from the window's thread on a click, as the eyes do.
class AlertOnClickView : public BView {
public:
	explicit AlertOnClickView(BRect frame)
		: BView(frame, "about", B_FOLLOW_NONE, 0)
	{
	}
	// Go() does not return until a button is chosen, so the window's thread stays in this handler
	// for as long as the alert is up. The alert deletes itself, so it is not touched after Go().
	void MouseDown(BPoint) override
	{
		BAlert* alert = new BAlert("", "Vistrel\nline two\nline three\n", "Cancel", "Maybe",
			"Okay");
		result = alert->Go();
	}
	// -2 stands for no answer yet and differs from every result the cases expect.
	std::atomic<int32> result{-2};
};

struct AlertCase {
	const char* name;
	// A button index to press, or a key to type.
	int32 press;
	// Null means that press is used instead; when a key is given, press is not read.
	const char* key;
	int32 expected;
};

void
PrintTo(const AlertCase& c, std::ostream* out)
{
	*out << c.name;
}

class AlertTest : public HeadlessWindowTest, public ::testing::WithParamInterface<AlertCase> {};

TEST_P(AlertTest, GoFromAWindowThreadReturnsTheButtonChosen)
{
	const AlertCase& c = GetParam();
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	AlertOnClickView* view = new AlertOnClickView(window->Bounds());
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(HeadlessDisplay::WaitForWindow("Vistrel", kBound));
	HeadlessDisplay::MouseDown(BPoint(150, 150));
	HeadlessDisplay::MouseUp(BPoint(150, 150));
	HeadlessDisplay::AlertInfo info;
	ASSERT_TRUE(HeadlessDisplay::WaitForAlert(kBound, &info));
	EXPECT_EQ(info.text, "Vistrel\nline two\nline three\n");
	EXPECT_EQ(info.buttons, (std::vector<std::string>{"Cancel", "Maybe", "Okay"}));
	// The alert is up and nothing has been chosen, so Go() must still be waiting.
	EXPECT_EQ(view->result, -2);
	if (c.key != nullptr) {
		// Activation comes some time after the alert appears, and a key typed before it could go
		// to another window.
		ASSERT_TRUE(eventually([&] { return info.alert->IsActive(); }));
		ASSERT_EQ(HeadlessDisplay::KeyDown(c.key), B_OK);
	} else {
		ASSERT_EQ(HeadlessDisplay::PressAlertButton(info.alert, c.press), B_OK);
	}
	ASSERT_TRUE(eventually([&] { return view->result != -2; }));
	EXPECT_EQ(view->result, c.expected);
	EXPECT_TRUE(eventually([] { return HeadlessDisplay::Alerts().empty(); }));
	EXPECT_TRUE(eventually([] { return HeadlessDisplay::Windows().size() == 1; }));
}

// Buttons count from 0, so with three of them Enter must give 2 and Escape 0.
INSTANTIATE_TEST_SUITE_P(Choices, AlertTest,
	::testing::Values(AlertCase{"middleButton", 1, nullptr, 1},
		AlertCase{"firstButton", 0, nullptr, 0}, AlertCase{"enterIsTheLast", -1, "\n", 2},
		AlertCase{"escapeIsTheFirst", -1, "\x1b", 0}),
	case_name<AlertCase>);

TEST_F(HeadlessWindowTest, AnAlertDrawsItsTextAndButtons)
{
	BAlert* alert = new BAlert("", "Vistrel", "Okay");
	std::atomic<int32> result{-2};
	// Go() blocks its caller, so it gets a thread of its own and leaves this one free to read the
	// window and press the button.
	std::thread go([&] { result = alert->Go(); });
	HeadlessDisplay::AlertInfo info;
	ASSERT_TRUE(HeadlessDisplay::WaitForAlert(kBound, &info));
	std::vector<HeadlessDisplay::WindowInfo> windows;
	ASSERT_TRUE(eventually([&] {
		windows = HeadlessDisplay::Windows();
		// The alert is the only window in this test, so windows[0] below is its entry.
		return windows.size() == 1;
	}));
	BRect frame = windows[0].frame;
	// Being listed does not prove that the alert has been painted, so it gets a moment to draw.
	snooze(50000);
	std::vector<uint32> pixels;
	ASSERT_EQ(HeadlessDisplay::ReadWindow(info.alert, BRect(0, 0, frame.Width(), frame.Height()),
				  &pixels),
		B_OK);
	// Text and button frames put dark pixels on the light panel.
	size_t dark = 0;
	// A pixel counts when red, green and blue are all below 64: 0x3f3f3f does, 0x404040 does not.
	// Saturated colours such as 0x0000ff stay out.
	for (uint32 p : pixels)
		dark += (p & 0xff) < 64 && (p >> 8 & 0xff) < 64 && (p >> 16 & 0xff) < 64;
	EXPECT_GT(dark, 50u);
	HeadlessDisplay::PressAlertButton(info.alert, 0);
	// Joined before result is read, and before the local variables that the thread refers to go
	// out of scope.
	go.join();
	EXPECT_EQ(result, 0);
}

// A view with a thread of its own that draws into it under the window's
// lock, as the eyes' watchers do, and ends that thread when it goes.
class WatchedView : public BView {
public:
	explicit WatchedView(BRect frame)
		: BView(frame, "watched", B_FOLLOW_NONE, B_WILL_DRAW)
		, fScratch(BRect(0, 0, 31, 31), B_COLOR_8_BIT)
		, fShown(BRect(0, 0, 31, 31), B_COLOR_8_BIT)
	{
		// Cleared before the window can call Draw(), which may come before the watcher's first
		// frame.
		memset(fShown.Bits(), 0, fShown.BitsLength());
		// Started last, when both bitmaps are built and the flags have their initial values,
		// because Watch() uses them at once.
		fWatcher = spawn_thread(&WatchedView::Watch, "watcher", B_NORMAL_PRIORITY, this);
		resume_thread(fWatcher);
	}
	~WatchedView() override
	{
		// Runs on the window's thread with the window locked; the watcher
		// may be waiting for that lock, so it is refused, not waited for
		// without end.
		fQuit = true;
		// The kill ends a wait in Lock(), which then returns false; Watch() leaves its loop and
		// sets fDone. The bitmaps are destroyed after this body, so the destructor first waits for
		// that flag, for at most five seconds.
		kill_thread(fWatcher);
		bigtime_t deadline = system_time() + kBound;
		while (!fDone && system_time() < deadline)
			snooze(1000);
		endedCleanly = fDone.load();
	}
	static int32 Watch(void* data)
	{
		WatchedView* self = static_cast<WatchedView*>(data);
		// Fills the whole bitmap with one palette index per frame and wraps from 255 to 0.
		uint8 value = 0;
		while (!self->fQuit) {
			// Null until the view is attached to a window. The watcher then skips the frame and
			// looks again after the snooze.
			BWindow* window = self->Window();
			if (window != nullptr) {
				// Render outside the lock into a scratch bitmap; the shown
				// one, which Draw() also reads, changes only under it.
				memset(self->fScratch.Bits(), value++, self->fScratch.BitsLength());
				// A refusal means the window is closing or this thread was killed. The lock is not
				// held then, so the loop is left without an Unlock().
				if (!window->Lock())
					break;
				memcpy(self->fShown.Bits(), self->fScratch.Bits(), self->fShown.BitsLength());
				self->DrawBitmap(&self->fShown, B_ORIGIN);
				self->frames++;
				window->Unlock();
			}
			// Sleeps without the lock, which gives the window's thread its turn to handle clicks
			// and draws.
			snooze(500);
		}
		// The watcher's last use of the view: once this is set, the destructor may go on and free
		// it.
		self->fDone = true;
		return 0;
	}
	void Draw(BRect) override { DrawBitmap(&fShown, B_ORIGIN); }
	void MouseDown(BPoint) override { clicks++; }

	std::atomic<int> frames{0};
	std::atomic<int> clicks{0};
	// Static because it is read after the views themselves have been deleted.
	static std::atomic<bool> endedCleanly;

private:
	BBitmap fScratch;
	// Shared by the watcher and Draw(), and guarded by the window's lock once the watcher runs.
	BBitmap fShown;
	thread_id fWatcher = -1;
	std::atomic<bool> fQuit{false};
	std::atomic<bool> fDone{false};
};

std::atomic<bool> WatchedView::endedCleanly{false};

TEST_F(HeadlessWindowTest, AThreadDrawingUnderTheLockMeetsEventsAndAClosingWindow)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	WatchedView* first = new WatchedView(BRect(0, 0, 99, 99));
	WatchedView* second = new WatchedView(BRect(99, 0, 198, 99));
	window->AddChild(first);
	window->AddChild(second);
	window->Show();
	// Both watchers must be drawing steadily before the clicks, redraws and close begin to compete
	// with them for the lock.
	ASSERT_TRUE(eventually([&] { return first->frames > 20 && second->frames > 20; }));
	for (int i = 0; i < 20; i++) {
		HeadlessDisplay::MouseDown(BPoint(120, 120));
		HeadlessDisplay::MouseUp(BPoint(120, 120));
		if (window->Lock()) {
			// Makes the window's thread call Draw() on the second view, which reads the bitmap
			// that its watcher keeps replacing.
			second->Invalidate();
			window->Unlock();
		}
	}
	// All 20 presses land at (20, 20) in the first view, and none may be lost while the watchers
	// hold the lock in turn.
	ASSERT_TRUE(eventually([&] { return first->clicks == 20; }));
	// Reset before the close, so that a true found afterwards was set by a destructor during it.
	WatchedView::endedCleanly = false;
	ASSERT_EQ(HeadlessDisplay::CloseWindow(window), B_OK);
	ASSERT_TRUE(fRunner->WaitForEnd());
	EXPECT_TRUE(WatchedView::endedCleanly);
}

TEST_F(HeadlessWindowTest, TheWindowsThreadIsAKernelThreadWithASettablePriority)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	window->Show();
	thread_id thread = window->Thread();
	ASSERT_GE(thread, 0);
	// On success this returns the thread's earlier priority, not B_OK, and errors are negative,
	// hence the test for at least 0.
	EXPECT_GE(set_thread_priority(thread, B_DISPLAY_PRIORITY), 0);
	thread_info info;
	ASSERT_EQ(get_thread_info(thread, &info), B_OK);
	EXPECT_EQ(info.priority, B_DISPLAY_PRIORITY);
}

TEST_F(HeadlessWindowTest, QuittingTheApplicationClosesItsWindows)
{
	TestWindow* one = new TestWindow(BRect(100, 100, 305, 206), "one");
	TestWindow* two = new TestWindow(BRect(400, 100, 605, 206), "two");
	one->Show();
	two->Show();
	ASSERT_TRUE(HeadlessDisplay::WaitForWindow("two", kBound));
	// Both windows agree to close by default. Each then posts another quit request to the
	// application, which must not upset the quit already under way.
	ASSERT_TRUE(fRunner->Quit());
	EXPECT_EQ(fApp->CountWindows(), 0);
	EXPECT_TRUE(HeadlessDisplay::Windows().empty());
}

} // namespace
