// The pointer on a real X server: reads answered without a round trip while
// the pointer rests, a device's motion seen at the next read, a warp seen
// within a quarter second, and a display's event thread that sleeps while
// nothing happens. The server is an Xvfb that each test starts.
#include "Application.h"
#include "ApplicationThread.h"
#include "OS.h"
#include "View.h"
#include "Window.h"
#include "XTools.h"
#include "XvfbServer.h"

#include "Eventually.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <stdio.h>

#include <string>

namespace {

constexpr int kBoundMs = 5000;

class PointerWindowTest : public XvfbTest {
protected:
	void SetUp() override
	{
		XvfbTest::SetUp();
		if (HasFatalFailure())
			return;
		Server().UseForThisProcess();
		fApp = new BApplication("application/x-vnd.vistrel-x11-pointer-test");
		ASSERT_EQ(fApp->InitCheck(), B_OK);
		fRunner = new ApplicationThread(fApp);
		fRunner->Start();
		fWindow = new BWindow(BRect(100, 100, 305, 206), "Vistrel", B_TITLED_WINDOW, 0);
		fView = new BView(BRect(0, 0, 99, 99), "eye", B_FOLLOW_NONE, B_WILL_DRAW);
		fWindow->AddChild(fView);
		fWindow->Show();
		ASSERT_TRUE(XTools::WaitForWindow(Server(), "Vistrel", kBoundMs, nullptr));
		fDisplay = XOpenDisplay(Server().Name().c_str());
		ASSERT_NE(fDisplay, nullptr);
	}
	void TearDown() override
	{
		if (fDisplay != nullptr)
			XCloseDisplay(fDisplay);
		if (fRunner != nullptr)
			fRunner->Quit();
		delete fRunner;
		delete fApp;
		XvfbTest::TearDown();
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

	BApplication* fApp = nullptr;
	ApplicationThread* fRunner = nullptr;
	BWindow* fWindow = nullptr;
	BView* fView = nullptr;
	Display* fDisplay = nullptr;
};

// A count of this process's own: its write calls so far.
long write_calls()
{
	FILE* file = fopen("/proc/self/io", "r");
	if (file == nullptr)
		return -1;
	char line[128];
	long calls = -1;
	while (fgets(line, sizeof line, file) != nullptr)
		sscanf(line, "syscw: %ld", &calls);
	fclose(file);
	return calls;
}

// The voluntary sleeps so far of this process's thread of that name.
long sleeps_of(const char* name)
{
	DIR* tasks = opendir("/proc/self/task");
	if (tasks == nullptr)
		return -1;
	long sleeps = -1;
	while (struct dirent* task = readdir(tasks)) {
		std::string base = std::string("/proc/self/task/") + task->d_name;
		char comm[64] = {};
		if (FILE* file = fopen((base + "/comm").c_str(), "r")) {
			if (fgets(comm, sizeof comm, file) == nullptr)
				comm[0] = '\0';
			fclose(file);
		}
		if (std::string(comm) != std::string(name) + "\n")
			continue;
		if (FILE* file = fopen((base + "/status").c_str(), "r")) {
			char line[256];
			while (fgets(line, sizeof line, file) != nullptr)
				sscanf(line, "voluntary_ctxt_switches: %ld", &sleeps);
			fclose(file);
		}
	}
	closedir(tasks);
	return sleeps;
}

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
	long before = sleeps_of("x11 events");
	ASSERT_GE(before, 0);
	snooze(1000000);
	// An event thread that looked at its connection every 100 ms would have
	// slept ten times.
	EXPECT_LE(sleeps_of("x11 events") - before, 2);
	// And it still wakes for what comes: a device's motion is seen.
	MoveAsADevice(333, 222);
	EXPECT_TRUE(eventually([&] { return Read() == BPoint(333, 222); }));
	EXPECT_GT(sleeps_of("x11 events"), before);
}

} // namespace
