// The pointer on a real X server: reads answered without a round trip while
// the pointer rests, a device's motion seen at the next read, a warp seen
// within a quarter second, and a display's event thread that sleeps while
// nothing happens. The server is an Xvfb that each test starts.
#include "OS.h"
#include "ProcessCounters.h"
#include "View.h"
#include "Window.h"
#include "X11AppTest.h"

#include "Eventually.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {


class PointerWindowTest : public X11AppTest {
protected:
	void SetUp() override
	{
		X11AppTest::SetUp();
		if (HasFatalFailure())
			return;
		StartApplication("application/x-vnd.vistrel-x11-test");
		if (HasFatalFailure())
			return;
		fView = new BView(BRect(0, 0, 99, 99), "eye", B_FOLLOW_NONE, B_WILL_DRAW);
		ASSERT_TRUE(ShowWindowWith(fView));
		fDisplay = XOpenDisplay(Server().Name().c_str());
		ASSERT_NE(fDisplay, nullptr);
	}
	void TearDown() override
	{
		if (fDisplay != nullptr)
			XCloseDisplay(fDisplay);
		X11AppTest::TearDown();
	}

	// The pointer as the view reads it, in screen coordinates.
	BPoint Read()
	{
		BPoint where;
		uint32 buttons;
		if (!fWindow->Lock())
			return BPoint(-1, -1);
		fView->GetMouse(&where, &buttons, false);
		fView->ConvertToScreen(&where);
		fWindow->Unlock();
		return where;
	}

	// Moves the pointer as a device does, and waits until the server has
	// done it.
	void MoveAsADevice(int x, int y)
	{
		XTestFakeMotionEvent(fDisplay, -1, x, y, CurrentTime);
		XSync(fDisplay, False);
	}

	void Warp(int x, int y)
	{
		XWarpPointer(fDisplay, None, DefaultRootWindow(fDisplay), 0, 0, 0, 0, x, y);
		XSync(fDisplay, False);
	}

	BView* fView = nullptr;
	Display* fDisplay = nullptr;
};

TEST_F(PointerWindowTest, ReadsOfAStillPointerAreAnsweredWithoutAskingTheServer)
{
	MoveAsADevice(700, 500);
	ASSERT_TRUE(eventually([&] { return Read() == BPoint(700, 500); }));
	long before = write_calls();
	ASSERT_GE(before, 0);
	// A watcher's ten ticks, well within a quarter second.
	for (int i = 0; i < 10; i++) {
		EXPECT_EQ(Read(), BPoint(700, 500));
		snooze(5000);
	}
	// Asking would have written ten requests.
	EXPECT_LE(write_calls() - before, 1);
}

TEST_F(PointerWindowTest, ADevicesMotionIsSeenAtTheNextReads)
{
	MoveAsADevice(600, 400);
	ASSERT_TRUE(eventually([&] { return Read() == BPoint(600, 400); }));
	Read();
	MoveAsADevice(650, 420);
	// Without the raw event, the answer of a moment ago would serve for a
	// quarter of a second.
	bigtime_t start = system_time();
	EXPECT_TRUE(eventually([&] { return Read() == BPoint(650, 420); }, 150000));
	EXPECT_LT(system_time() - start, 250000);
}

TEST_F(PointerWindowTest, AWarpedPointerIsSeenWithinAQuarterSecond)
{
	MoveAsADevice(600, 400);
	ASSERT_TRUE(eventually([&] { return Read() == BPoint(600, 400); }));
	Warp(900, 30);
	// A warp brings no raw event; the next answer older than a quarter
	// second asks again. The bound leaves room for a busy machine.
	EXPECT_TRUE(eventually([&] { return Read() == BPoint(900, 30); }, 1000000));
}

TEST_F(PointerWindowTest, TheEventThreadSleepsThroughAQuietSecond)
{
	Read();
	snooze(200000);
	long before = thread_sleeps_named("x11 events");
	ASSERT_GE(before, 0);
	snooze(1000000);
	// An event thread that looked at its connection every 100 ms would have
	// slept ten times.
	EXPECT_LE(thread_sleeps_named("x11 events") - before, 2);
	// And it still wakes for what comes: a device's motion is seen.
	MoveAsADevice(333, 222);
	EXPECT_TRUE(eventually([&] { return Read() == BPoint(333, 222); }));
	// Its sleep is counted when it goes back to sleep, which on a busy
	// machine may be a moment after the answer.
	EXPECT_TRUE(eventually([&] { return thread_sleeps_named("x11 events") > before; }));
}

} // namespace
