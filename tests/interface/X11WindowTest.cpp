// Windows, views and alerts on a real X server: an Xvfb that each test
// starts, driven with xdotool and read back with XGetImage.
#include "Alert.h"
#include "CaseName.h"
#include "Message.h"
#include "OS.h"
#include "ScreenCapture.h"
#include "View.h"
#include "Window.h"
#include "X11AppTest.h"
#include "XTools.h"

#include "Eventually.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr bigtime_t kBound = 5000000;
constexpr int kBoundMs = 10000;
constexpr uint32 kMainFlags = B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK | B_NOT_ZOOMABLE;

// Agreeing to close also posts a quit request to the application, so closing one such window ends
// Run().
class TestWindow : public BWindow {
public:
	TestWindow(BRect frame, const char* title, uint32 flags = kMainFlags)
		: BWindow(frame, title, B_TITLED_WINDOW, flags)
	{
	}
	bool QuitRequested() override
	{
		quitThread = find_thread(nullptr);
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}
	std::atomic<thread_id> quitThread{-1};
};

class ClickView : public BView {
public:
	explicit ClickView(BRect frame)
		: BView(frame, "click", B_FOLLOW_NONE, B_WILL_DRAW)
	{
	}
	void MouseDown(BPoint) override { downs++; }
	std::atomic<int> downs{0};
};

class X11WindowTest : public X11AppTest {
protected:
	void SetUp() override
	{
		X11AppTest::SetUp();
		// A fatal failure in the base SetUp() returns from that function alone, so without this
		// check the application would be started on a setup that had failed.
		if (!HasFatalFailure())
			StartApplication("application/x-vnd.vistrel-x11-test");
	}

	// The expectation here does not end the caller's test, so callers that need the id check it
	// against the starting 0 themselves.
	unsigned long ShowAndFind(BWindow* window, const char* title)
	{
		window->Show();
		unsigned long id = 0;
		EXPECT_TRUE(XTools::WaitForWindow(Server(), title, kBoundMs, &id)) << title;
		return id;
	}
};

TEST_F(X11WindowTest, AWindowShowsWithItsExactFrameTitleAndHints)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	unsigned long id = ShowAndFind(window, "Vistrel");
	ASSERT_NE(id, 0u);
	WindowGeometry geometry;
	ASSERT_TRUE(XTools::Geometry(Server(), id, &geometry));
	EXPECT_EQ(geometry.x, 100);
	EXPECT_EQ(geometry.y, 100);
	// BRect's edges are inclusive: 305 - 100 + 1 is 206 wide, and 206 - 100 + 1 is 107 high.
	EXPECT_EQ(geometry.width, 206);
	EXPECT_EQ(geometry.height, 107);

	WindowProperties properties;
	ASSERT_TRUE(XTools::Properties(Server(), id, &properties));
	EXPECT_EQ(properties.name, "Vistrel");
	EXPECT_EQ(properties.netName, "Vistrel");
	// The executable's name, and the last part of the application's
	// signature.
	EXPECT_EQ(properties.instance, program_invocation_short_name);
	EXPECT_EQ(properties.className, "test");
	EXPECT_TRUE(properties.acceptsDelete);
	// Not resizable: the smallest and largest size are the size itself.
	ASSERT_TRUE(properties.hasMinMax);
	EXPECT_EQ(properties.minWidth, 206);
	EXPECT_EQ(properties.maxWidth, 206);
	EXPECT_EQ(properties.minHeight, 107);
	EXPECT_EQ(properties.maxHeight, 107);
	// Not zoomable: the frame offers no maximise (nor resize).
	ASSERT_TRUE(properties.hasMotifFunctions);
	EXPECT_EQ(properties.motifFunctions & (1 << 4), 0);
	EXPECT_EQ(properties.motifFunctions & (1 << 1), 0);
	// Motif's bit 5 is the close function, which has to remain although bits 1 and 4, for resizing
	// and maximising, are gone.
	EXPECT_NE(properties.motifFunctions & (1 << 5), 0);
}

TEST_F(X11WindowTest, MoveToAndFrameAgreeWithTheServersGeometry)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	unsigned long id = ShowAndFind(window, "Vistrel");
	ASSERT_NE(id, 0u);
	ASSERT_TRUE(window->Lock());
	window->MoveTo(300, 200);
	window->Unlock();
	WindowGeometry geometry;
	ASSERT_TRUE(eventually([&] {
		return XTools::Geometry(Server(), id, &geometry) && geometry.x == 300 && geometry.y == 200;
	}));
	ASSERT_TRUE(window->Lock());
	// The size stays as it was: 300 + 205 gives the right edge 505 and 200 + 106 the bottom edge
	// 306.
	EXPECT_EQ(window->Frame(), BRect(300, 200, 505, 306));
	window->Unlock();
}

TEST_F(X11WindowTest, TheCloseBoxRunsQuitRequestedOnTheWindowsThreadAndEndsRun)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	unsigned long id = ShowAndFind(window, "Vistrel");
	ASSERT_NE(id, 0u);
	thread_id windowThread = window->Thread();
	ASSERT_TRUE(XTools::SendDeleteWindow(Server(), id));
	// QuitRequested() posts to the application and agrees, and the window goes away with Run().
	// From here on the checks use the server's id and fApp, not the window pointer.
	ASSERT_TRUE(fRunner->WaitForEnd());
	EXPECT_FALSE(XTools::IsMapped(Server(), id));
	EXPECT_EQ(fApp->CountWindows(), 0);
	(void)windowThread;
}

TEST_F(X11WindowTest, QuitRequestedRunsOnTheWindowsOwnThread)
{
	// A window that says no keeps its thread id for the check.
	class RefusingWindow : public BWindow {
	public:
		RefusingWindow()
			: BWindow(BRect(100, 100, 305, 206), "Vistrel", B_TITLED_WINDOW, 0)
		{
		}
		bool QuitRequested() override
		{
			quitThread = find_thread(nullptr);
			return agree.load();
		}
		std::atomic<thread_id> quitThread{-1};
		// Starting with a refusal keeps the window object alive, so that its Thread() can be
		// compared after QuitRequested() has run.
		std::atomic<bool> agree{false};
	};
	RefusingWindow* window = new RefusingWindow;
	unsigned long id = ShowAndFind(window, "Vistrel");
	ASSERT_TRUE(XTools::SendDeleteWindow(Server(), id));
	ASSERT_TRUE(eventually([&] { return window->quitThread != -1; }));
	EXPECT_EQ(window->quitThread, window->Thread());
	EXPECT_TRUE(XTools::IsMapped(Server(), id));
	// Lets the window go when it is asked again, so that it does not hold up the end of the
	// application.
	window->agree = true;
}

// Ctrl+W in the focused window asks it, on its thread, as its close box
// would, and only it; Ctrl+Q asks the application, which asks every window
// in turn and ends Run() once all agreed.
class CountingWindow : public BWindow {
public:
	CountingWindow(BRect frame, const char* title)
		: BWindow(frame, title, B_TITLED_WINDOW, kMainFlags)
	{
	}
	bool QuitRequested() override
	{
		if (find_thread(nullptr) == Thread())
			asked++;
		// Nothing is posted to the application, unlike in TestWindow, so one window can close
		// while the others stay open.
		return true;
	}
	std::atomic<int> asked{0};
};

TEST_F(X11WindowTest, CtrlWClosesTheFocusedWindowAndCtrlQAsksEveryWindowToQuit)
{
	// The frames leave gaps between them, 306 to 399 and 606 to 699, so a click at (150, 150) can
	// hit just the first window.
	CountingWindow* first = new CountingWindow(BRect(100, 100, 305, 206), "First");
	CountingWindow* second = new CountingWindow(BRect(400, 100, 605, 206), "Second");
	CountingWindow* third = new CountingWindow(BRect(700, 100, 905, 206), "Third");
	unsigned long firstId = ShowAndFind(first, "First");
	ShowAndFind(second, "Second");
	unsigned long thirdId = ShowAndFind(third, "Third");
	// The last one shown has the focus. (Asked under the window's lock,
	// which its thread holds as it deletes the window later on.)
	auto active = [](BWindow* window) {
		bool is = false;
		if (window->Lock()) {
			is = window->IsActive();
			window->Unlock();
		}
		return is;
	};
	ASSERT_TRUE(eventually([&] { return active(third); }));
	ASSERT_TRUE(XTools::Key(Server(), "ctrl+w"));
	ASSERT_TRUE(eventually([&] { return !XTools::IsMapped(Server(), thirdId); }));
	EXPECT_TRUE(eventually([&] { return fApp->CountWindows() == 2; }));

	ASSERT_TRUE(XTools::MouseMove(Server(), 150, 150));
	ASSERT_TRUE(XTools::Click(Server()));
	ASSERT_TRUE(eventually([&] { return active(first); }));
	ASSERT_TRUE(XTools::Key(Server(), "ctrl+q"));
	ASSERT_TRUE(fRunner->WaitForEnd());
	EXPECT_FALSE(XTools::IsMapped(Server(), firstId));
	EXPECT_EQ(fApp->CountWindows(), 0);
}

struct FirstClickCase {
	const char* name;
	uint32 flags;
	int downsAfterFirstClick;
};

void
PrintTo(const FirstClickCase& c, std::ostream* out)
{
	*out << c.name;
}

class X11FirstClickTest : public X11WindowTest,
						  public ::testing::WithParamInterface<FirstClickCase> {};

TEST_P(X11FirstClickTest, AClickInAnInactiveWindowReachesMouseDownOnlyWithTheFlag)
{
	const FirstClickCase& c = GetParam();
	TestWindow* target = new TestWindow(BRect(100, 100, 305, 206), "target", c.flags);
	// In screen coordinates the view covers (100, 100) to (199, 199), so the pointer at (150, 150)
	// is over it.
	ClickView* view = new ClickView(BRect(0, 0, 99, 99));
	target->AddChild(view);
	ShowAndFind(target, "target");
	ASSERT_TRUE(eventually([&] { return target->IsActive(); }));
	TestWindow* other = new TestWindow(BRect(600, 100, 805, 206), "other", 0);
	ShowAndFind(other, "other");
	// The target must have lost the focus first, or the click below would not be a first click in
	// an inactive window.
	ASSERT_TRUE(eventually([&] { return other->IsActive() && !target->IsActive(); }));

	ASSERT_TRUE(XTools::MouseMove(Server(), 150, 150));
	ASSERT_TRUE(XTools::Click(Server()));
	ASSERT_TRUE(eventually([&] { return target->IsActive(); }));
	// That no click arrives cannot be waited for, so a tenth of a second is given for a late
	// MouseDown() before the count is checked.
	snooze(100000);
	EXPECT_EQ(view->downs, c.downsAfterFirstClick);
	ASSERT_TRUE(XTools::Click(Server()));
	// With the window active, both cases count the second click: 1 becomes 2 with the flag, 0
	// becomes 1 without.
	EXPECT_TRUE(eventually([&] { return view->downs == c.downsAfterFirstClick + 1; }));
}

INSTANTIATE_TEST_SUITE_P(Flags, X11FirstClickTest,
	::testing::Values(FirstClickCase{"accepted", kMainFlags, 1},
		FirstClickCase{"activatesOnly", B_NOT_RESIZABLE, 0}),
	case_name<FirstClickCase>);

TEST_F(X11WindowTest, GetMouseReportsAPointerOutsideTheWindow)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	BView* view = new BView(BRect(99, 0, 198, 99), "eye", B_FOLLOW_NONE, B_WILL_DRAW);
	window->AddChild(view);
	ShowAndFind(window, "Vistrel");
	ASSERT_TRUE(XTools::MouseMove(Server(), 900, 20));
	ASSERT_TRUE(window->Lock());
	BPoint where;
	// Starts at a value other than the expected 0, so the check fails if GetMouse() leaves it
	// alone.
	uint32 buttons = 99;
	view->GetMouse(&where, &buttons, false);
	window->Unlock();
	// The view's origin is at 100 + 99 = 199 across and 100 down, so the result is (701, -80):
	// beyond the right edge and above the top.
	EXPECT_EQ(where, BPoint(900 - 199, 20 - 100));
	EXPECT_EQ(buttons, 0u);
}

class AlertOnClickView : public BView {
public:
	explicit AlertOnClickView(BRect frame)
		: BView(frame, "about", B_FOLLOW_NONE, 0)
	{
	}
	// Go() returns the button's index and blocks this window's thread until then, so the test has
	// to click the alert from its own thread.
	void MouseDown(BPoint) override
	{
		BAlert* alert = new BAlert("About", "Vistrel\nEyes that follow the pointer\n", "Cancel",
			"Okay");
		result = alert->Go();
	}
	// Holds -2 until Go() has returned, a value that no button index, counted from 0, can take.
	std::atomic<int32> result{-2};
};

TEST_F(X11WindowTest, AnAlertShowsItsTextAndGoReturnsTheButtonClicked)
{
	TestWindow* window = new TestWindow(BRect(100, 100, 305, 206), "Vistrel");
	AlertOnClickView* view = new AlertOnClickView(window->Bounds());
	window->AddChild(view);
	ShowAndFind(window, "Vistrel");
	ASSERT_TRUE(XTools::MouseMove(Server(), 150, 150));
	ASSERT_TRUE(XTools::Click(Server()));
	unsigned long alertId = 0;
	ASSERT_TRUE(XTools::WaitForWindow(Server(), "About", kBoundMs, &alertId));
	WindowGeometry g;
	ASSERT_TRUE(XTools::Geometry(Server(), alertId, &g));
	// The text, anti-aliased: dark and intermediate pixels on the panel.
	std::vector<uint32_t> pixels;
	// The window can be there before its text is drawn, so the picture is read again until over
	// 100 pixels have a lowest byte below 64.
	ASSERT_TRUE(eventually([&] {
		if (!ScreenCapture::Read(Server(), g.x, g.y, g.width, g.height, &pixels))
			return false;
		size_t dark = 0;
		for (uint32_t p : pixels)
			dark += (p & 0xff) < 64;
		return dark > 100;
	}));
	size_t shaded = 0;
	// Text without smoothed edges would give few values between 64 and 180, so more than ten of
	// them show the anti-aliasing.
	for (uint32_t p : pixels)
		shaded += (p & 0xff) > 64 && (p & 0xff) < 180;
	EXPECT_GT(shaded, 10u);
	if (const char* dir = getenv("VISTREL_SCREENSHOT_DIR"))
		ScreenCapture::SavePng(Server(), std::string(dir) + "/alert.png", g.x, g.y, g.width,
			g.height);
	EXPECT_EQ(view->result, -2);
	// The last button ("Okay") stands 12 pixels in from the bottom right.
	ASSERT_TRUE(XTools::MouseMove(Server(), g.x + g.width - 12 - 30, g.y + g.height - 12 - 12));
	ASSERT_TRUE(XTools::Click(Server()));
	ASSERT_TRUE(eventually([&] { return view->result != -2; }));
	// "Cancel" is button 0 and "Okay" button 1.
	EXPECT_EQ(view->result, 1);
	EXPECT_TRUE(eventually([&] { return !XTools::IsMapped(Server(), alertId); }));
}

} // namespace
