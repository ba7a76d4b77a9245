// How a window's pictures reach the X server: through shared memory when the
// server has it and runs on this machine, in the requests themselves when it
// has not or the connection is remote. Every test runs against three servers
// of its own: one with shared memory, one without the extension, and one
// reached over TCP, which cannot share this machine's memory.
#include "CaseName.h"
#include "OS.h"
#include "ScreenCapture.h"
#include "View.h"
#include "Window.h"
#include "X11AppTest.h"
#include "XTools.h"

#include "Eventually.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBoundMs = 10000;

struct ServerCase {
	const char* name;
	std::vector<std::string> arguments;
	bool overTcp;
	bool sharesMemory;
};

// The System V shared memory segments that this process made and that still
// exist; -1 when the list cannot be read.
int
own_segments()
{
	FILE* file = fopen("/proc/sysvipc/shm", "r");
	if (file == nullptr)
		return -1;
	char line[512];
	int count = 0;
	// The first line names the columns: key shmid perms size cpid ...
	if (fgets(line, sizeof line, file) != nullptr) {
		while (fgets(line, sizeof line, file) != nullptr) {
			long key = 0, id = 0, creator = 0;
			unsigned long perms = 0, size = 0;
			if (sscanf(line, "%ld %ld %lo %lu %ld", &key, &id, &perms, &size, &creator) == 5
				&& creator == (long)getpid())
				count++;
		}
	}
	fclose(file);
	return count;
}

void
PrintTo(const ServerCase& c, std::ostream* out)
{
	*out << c.name;
}

uint32
rgb(rgb_color c)
{
	return (uint32)c.red << 16 | (uint32)c.green << 8 | c.blue;
}

class TestWindow : public BWindow {
public:
	TestWindow(BRect frame, uint32 flags)
		: BWindow(frame, "Pictures", B_TITLED_WINDOW, flags)
	{
	}
};

class X11PictureTest : public X11AppTest, public testing::WithParamInterface<ServerCase> {
protected:
	X11PictureTest()
		: X11AppTest(GetParam().arguments,
			GetParam().overTcp ? XvfbServer::Reach::kOverTcp : XvfbServer::Reach::kLocal)
	{
	}

	void SetUp() override
	{
		X11AppTest::SetUp();
		if (!HasFatalFailure())
			StartApplication("application/x-vnd.vistrel-x11-picture-test");
	}

	// A window at (100, 100) of width × height whose one view, dark grey,
	// fills it; shown, and on the screen once this returns true.
	bool ShowWindow(int32 width, int32 height, uint32 flags = B_NOT_ZOOMABLE | B_NOT_RESIZABLE)
	{
		fWindow = new TestWindow(BRect(100, 100, 100 + width - 1, 100 + height - 1), flags);
		fView = new BView(BRect(0, 0, width - 1, height - 1), "canvas", B_FOLLOW_ALL_SIDES, 0);
		fView->SetViewColor(40, 40, 40);
		fWindow->AddChild(fView);
		fWindow->Show();
		unsigned long id = 0;
		if (!XTools::WaitForWindow(Server(), "Pictures", kBoundMs, &id))
			return false;
		return ShowsEverywhere(0, 0, width, height, 0x282828);
	}

	// Fills a part of the view as a thread other than the window's draws:
	// with the window's lock held, pushed to the screen as it is let go.
	bool Fill(BRect rect, rgb_color color)
	{
		if (!fWindow->Lock())
			return false;
		fView->SetHighColor(color);
		fView->FillRect(rect);
		fWindow->Unlock();
		return true;
	}

	// True once every pixel of the part of the window shows the colour.
	bool ShowsEverywhere(int x, int y, int width, int height, uint32 color)
	{
		std::vector<uint32_t> pixels;
		return eventually([&] {
			if (!ScreenCapture::Read(Server(), 100 + x, 100 + y, width, height, &pixels))
				return false;
			for (uint32_t pixel : pixels) {
				if (pixel != color)
					return false;
			}
			return true;
		});
	}

	BView* fView = nullptr;
};

TEST_P(X11PictureTest, PicturesTheServerHasNotReadYetAreNotOverwrittenByLaterOnes)
{
	ASSERT_TRUE(ShowWindow(400, 400));
	const rgb_color top = {220, 30, 40, 255};
	const rgb_color bottoms[] = {{10, 200, 30, 255}, {20, 40, 210, 255}, {200, 200, 20, 255},
		{20, 200, 200, 255}, {200, 20, 200, 255}, {120, 130, 140, 255}};

	// While another client holds the server, it reads nothing of this
	// process's requests: the pictures pile up unread, more of them than
	// there is room for in shared memory.
	Display* holder = XOpenDisplay(Server().Name().c_str());
	ASSERT_NE(holder, nullptr);
	XGrabServer(holder);
	XSync(holder, False);
	std::atomic<int> fills{0};
	std::atomic<bool> painted{false};
	std::atomic<bool> filled{true};
	std::thread painter([&] {
		bool done = Fill(BRect(0, 0, 399, 199), top);
		fills++;
		for (const rgb_color& bottom : bottoms) {
			done = Fill(BRect(0, 200, 399, 399), bottom) && done;
			fills++;
		}
		filled = done;
		painted = true;
	});
	// Until the painter is done or has made no progress for a while: it may
	// wait for the server, which is right, but must not write over what
	// the server has yet to read.
	int seen = -1;
	bigtime_t since = system_time();
	while (fills < 7 && system_time() - since < 300000) {
		if (fills != seen) {
			seen = fills;
			since = system_time();
		}
		snooze(5000);
	}
	XUngrabServer(holder);
	XSync(holder, False);
	XCloseDisplay(holder);
	EXPECT_TRUE(eventually([&] { return painted.load(); }));
	painter.join();
	ASSERT_TRUE(filled);

	EXPECT_TRUE(ShowsEverywhere(0, 0, 400, 200, rgb(top)));
	EXPECT_TRUE(ShowsEverywhere(0, 200, 400, 200, rgb(bottoms[5])));
}

TEST_P(X11PictureTest, AWindowThatGrowsShowsAllOfItsNewSize)
{
	ASSERT_TRUE(ShowWindow(200, 150, B_NOT_ZOOMABLE));
	ASSERT_TRUE(fWindow->Lock());
	fWindow->ResizeTo(899, 699);
	fWindow->Unlock();
	// The window redraws its views after a resize; the fill comes after.
	ASSERT_TRUE(ShowsEverywhere(0, 0, 900, 700, 0x282828));
	const rgb_color color = {30, 160, 90, 255};
	ASSERT_TRUE(Fill(BRect(0, 0, 899, 699), color));
	EXPECT_TRUE(ShowsEverywhere(0, 0, 900, 700, rgb(color)));
}

TEST_P(X11PictureTest, AnUncoveredPartIsRepaintedFromTheWindowsPicture)
{
	ASSERT_TRUE(ShowWindow(300, 200));
	const rgb_color left = {200, 60, 10, 255};
	const rgb_color right = {10, 60, 200, 255};
	ASSERT_TRUE(Fill(BRect(0, 0, 149, 199), left));
	ASSERT_TRUE(Fill(BRect(150, 0, 299, 199), right));
	ASSERT_TRUE(ShowsEverywhere(0, 0, 150, 200, rgb(left)));

	// Another client's window, white, over the middle of this one.
	Display* other = XOpenDisplay(Server().Name().c_str());
	ASSERT_NE(other, nullptr);
	XSetWindowAttributes attributes = {};
	attributes.override_redirect = True;
	attributes.background_pixel = WhitePixel(other, DefaultScreen(other));
	Window cover = XCreateWindow(other, DefaultRootWindow(other), 150, 150, 200, 100, 0,
		CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
		&attributes);
	XMapRaised(other, cover);
	XSync(other, False);
	EXPECT_TRUE(ShowsEverywhere(50, 50, 200, 100, 0xffffff));
	XDestroyWindow(other, cover);
	XSync(other, False);
	XCloseDisplay(other);

	EXPECT_TRUE(ShowsEverywhere(0, 0, 150, 200, rgb(left)));
	EXPECT_TRUE(ShowsEverywhere(150, 0, 150, 200, rgb(right)));
}

TEST_P(X11PictureTest, SharedMemoryIsUsedOnlyWhereItCanBeAndGoesWithTheWindow)
{
	ASSERT_EQ(own_segments(), 0);
	ASSERT_TRUE(ShowWindow(200, 100));
	ASSERT_TRUE(Fill(BRect(0, 0, 199, 99), rgb_color{90, 90, 90, 255}));
	ASSERT_TRUE(ShowsEverywhere(0, 0, 200, 100, 0x5a5a5a));
	if (GetParam().sharesMemory)
		EXPECT_EQ(own_segments(), 1);
	else
		EXPECT_EQ(own_segments(), 0);

	ASSERT_TRUE(fWindow->Lock());
	fWindow->Quit();
	fWindow = nullptr;
	EXPECT_TRUE(eventually([] { return own_segments() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Servers, X11PictureTest,
	testing::Values(ServerCase{"SharedMemory", {}, false, true},
		ServerCase{"NoSharedMemoryExtension", {"-extension", "MIT-SHM"}, false, false},
		ServerCase{"OverTcp", {"-listen", "tcp"}, true, false}),
	case_name<ServerCase>);

} // namespace
