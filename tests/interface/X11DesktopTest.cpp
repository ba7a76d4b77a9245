// Windows as window managers and desktops see them, on an Xvfb of the
// test's own, with no window manager or with a real one (openbox) that the
// test starts: who the windows belong to, windows that others resize,
// alerts on a screen of two monitors, and the same pixels at every depth.
#include "Alert.h"
#include "Application.h"
#include "Bitmap.h"
#include "CaseName.h"
#include "Message.h"
#include "OS.h"
#include "Screen.h"
#include "ScreenCapture.h"
#include "View.h"
#include "Window.h"
#include "X11AppTest.h"
#include "XTools.h"
#include "XvfbServer.h"

#include "Eventually.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBoundMs = 10000;
constexpr const char* kSignature = "application/x-vnd.vistrel-DesktopTest";
constexpr uint32 kFixedFlags = B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK | B_NOT_ZOOMABLE;
constexpr uint32 kBackground = 0xd8d8d8;
constexpr uint32 kRed = 0xff0000;
constexpr uint32 kBlue = 0x0000ff;
constexpr uint32 kAskForAlert = 0x616c7274; // 'alrt'

bool
contains(const std::vector<std::string>& list, const std::string& item)
{
	return std::find(list.begin(), list.end(), item) != list.end();
}

// A window with a red square in its top-left corner and a blue one that
// keeps to its bottom-right corner; on kAskForAlert it runs an alert from
// its own thread, as an about box is run.
class SampleWindow : public BWindow {
public:
	SampleWindow(BRect frame, const char* title, uint32 flags)
		: BWindow(frame, title, B_TITLED_WINDOW, flags)
	{
		BView* square = new BView(BRect(0, 0, 99, 99), "square", B_FOLLOW_NONE, B_WILL_DRAW);
		square->SetViewColor(255, 0, 0);
		AddChild(square);
		BRect bounds = Bounds();
		BView* corner = new BView(BRect(bounds.right - kCornerSide + 1,
									  bounds.bottom - kCornerSide + 1, bounds.right, bounds.bottom),
			"corner", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW);
		corner->SetViewColor(0, 0, 255);
		AddChild(corner);
	}
	void FrameResized(float width, float height) override
	{
		resizedTo = (int32)(width + 1) << 16 | (int32)(height + 1);
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kAskForAlert) {
			BAlert* alert = new BAlert(alertTitle.c_str(), "Vistrel\nEyes that follow the pointer\n",
				"Okay");
			alertTitleSeen = alert->Title();
			alertResult = alert->Go();
			return;
		}
		BWindow::MessageReceived(message);
	}
	std::atomic<int32> alertResult{-2};
	// The title the alert is made with, set before the window runs, and the
	// one the object gave back, written on the window's thread before
	// alertResult.
	std::string alertTitle = "About";
	std::string alertTitleSeen = "unset";
	// The size FrameResized() was given last, width << 16 | height, in
	// pixels.
	std::atomic<int32> resizedTo{0};
	static constexpr int kCornerSide = 20;
};

class X11DesktopTest : public X11AppTest {
protected:
	void StartApplication() { X11AppTest::StartApplication(kSignature); }

	unsigned long ShowAndFind(BWindow* window, const char* title)
	{
		window->Show();
		unsigned long id = 0;
		EXPECT_TRUE(XTools::WaitForWindow(Server(), title, kBoundMs, &id)) << title;
		return id;
	}

	// Two monitors side by side, 640 × 1024 each, as xrandr sets them.
	void SplitIntoTwoMonitors()
	{
		ASSERT_EQ(XTools::Run(Server(),
					  {"xrandr", "--setmonitor", "left", "640/169x1024/271+0+0", "screen"})
					  .exitCode,
			0);
		ASSERT_EQ(XTools::Run(Server(),
					  {"xrandr", "--setmonitor", "right", "640/169x1024/271+640+0", "none"})
					  .exitCode,
			0);
	}

	// The window's content on the screen, as it is shown now.
	bool ReadWindow(unsigned long id, WindowGeometry* geometry, std::vector<uint32_t>* pixels)
	{
		return XTools::Geometry(Server(), id, geometry)
			&& ScreenCapture::Read(Server(), geometry->x, geometry->y, geometry->width,
				geometry->height, pixels);
	}

	// What a SampleWindow of that size shows: red in its top-left 100 ×
	// 100, blue in its bottom-right corner (where a window of the size it
	// was made with has it, unless it followed its size), the background
	// everywhere else.
	static std::vector<uint32_t> SamplePicture(int width, int height, int cornerRight = -1,
		int cornerBottom = -1)
	{
		if (cornerRight < 0) {
			cornerRight = width - 1;
			cornerBottom = height - 1;
		}
		std::vector<uint32_t> picture((size_t)width * height, kBackground);
		const int side = SampleWindow::kCornerSide;
		for (int y = cornerBottom - side + 1; y <= cornerBottom; y++)
			for (int x = cornerRight - side + 1; x <= cornerRight; x++)
				picture[(size_t)y * width + x] = kBlue;
		for (int y = 0; y < std::min(height, 100); y++)
			for (int x = 0; x < std::min(width, 100); x++)
				picture[(size_t)y * width + x] = kRed;
		return picture;
	}
};

std::string
host_name()
{
	char host[HOST_NAME_MAX + 1] = {};
	gethostname(host, sizeof host - 1);
	return host;
}

TEST_F(X11DesktopTest, EveryWindowNamesItsProgramItsMachineAndItsProcess)
{
	StartApplication();
	SampleWindow* window = new SampleWindow(BRect(100, 100, 305, 206), "Sample", kFixedFlags);
	unsigned long id = ShowAndFind(window, "Sample");
	ASSERT_NE(id, 0u);
	WindowProperties properties;
	ASSERT_TRUE(XTools::Properties(Server(), id, &properties));
	// The executable's name, and the last part of the signature.
	EXPECT_EQ(properties.instance, program_invocation_short_name);
	EXPECT_EQ(properties.className, "DesktopTest");
	EXPECT_EQ(properties.pid, (long)getpid());
	EXPECT_EQ(properties.clientMachine, host_name());
	// An ordinary window belongs to no other and keeps its task-bar entry.
	EXPECT_EQ(properties.transientFor, 0u);
	EXPECT_FALSE(contains(properties.states, "_NET_WM_STATE_SKIP_TASKBAR"));
	// Without icons set, none is claimed.
	EXPECT_TRUE(properties.icon.empty());
}

// An icon of side × side pixels in one colour, its alpha rising from left to
// right.
BBitmap*
sample_icon(int32 side, uint8 red, uint8 green, uint8 blue)
{
	BBitmap* icon = new BBitmap(BRect(0, 0, side - 1, side - 1), B_RGBA32);
	uint8* bits = static_cast<uint8*>(icon->Bits());
	for (int32 y = 0; y < side; y++) {
		for (int32 x = 0; x < side; x++) {
			uint8* p = bits + (size_t)y * icon->BytesPerRow() + 4 * (size_t)x;
			p[0] = blue;
			p[1] = green;
			p[2] = red;
			p[3] = (uint8)(x * 255 / (side - 1));
		}
	}
	return icon;
}

TEST_F(X11DesktopTest, IconsSetOnTheApplicationReachTheWindowsShownBeforeAndAfter)
{
	StartApplication();
	SampleWindow* before = new SampleWindow(BRect(100, 100, 305, 206), "Before", kFixedFlags);
	unsigned long beforeId = ShowAndFind(before, "Before");

	std::unique_ptr<BBitmap> small(sample_icon(16, 200, 10, 20));
	std::unique_ptr<BBitmap> large(sample_icon(32, 5, 6, 7));
	const BBitmap* icons[] = {small.get(), large.get()};
	ASSERT_EQ(fApp->SetIcons(icons, 2), B_OK);
	// Bitmaps that are no icons change nothing.
	BBitmap palette(BRect(0, 0, 15, 15), B_COLOR_8_BIT);
	const BBitmap* wrong[] = {small.get(), &palette};
	EXPECT_EQ(fApp->SetIcons(wrong, 2), B_BAD_VALUE);
	EXPECT_EQ(fApp->SetIcons(nullptr, 0), B_BAD_VALUE);

	SampleWindow* after = new SampleWindow(BRect(400, 100, 605, 206), "After", kFixedFlags);
	unsigned long afterId = ShowAndFind(after, "After");
	for (unsigned long id : {beforeId, afterId}) {
		WindowProperties properties;
		ASSERT_TRUE(eventually([&] {
			return XTools::Properties(Server(), id, &properties) && !properties.icon.empty();
		}));
		std::vector<IconImage> images = XTools::Icons(properties.icon);
		ASSERT_EQ(images.size(), 2u);
		EXPECT_EQ(images[0].width, 16);
		EXPECT_EQ(images[0].height, 16);
		EXPECT_EQ(images[1].width, 32);
		// 0xAARRGGBB, not premultiplied.
		EXPECT_EQ(images[0].argb[0], 0x00c80a14u);
		EXPECT_EQ(images[0].argb[15], 0xffc80a14u);
		EXPECT_EQ(images[1].argb[31 * 32 + 31], 0xff050607u);
	}
}

// Someone else changes a window's size: a client asks the server (no
// window manager) or the window manager (openbox), by a plain resize or by
// maximising.
struct ResizeCase {
	const char* name;
	// The window manager, or NULL for none.
	const char* windowManager;
	bool maximise;
	uint32 flags;
	// A window that may not be resized gets its size back; one that may
	// keeps the new size and shows its background beyond its pixels.
	bool getsItsSizeBack;
};

void
PrintTo(const ResizeCase& c, std::ostream* out)
{
	*out << c.name;
}

class X11ResizeTest : public X11DesktopTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(X11ResizeTest, TheWindowShowsEveryPixelItHasAndAFixedOneAsksItsSizeBack)
{
	const ResizeCase& c = GetParam();
	if (c.windowManager != nullptr && !StartedWindowManager(c.windowManager))
		return;
	StartApplication();
	SampleWindow* window = new SampleWindow(BRect(100, 100, 305, 206), "Sample", c.flags);
	unsigned long id = ShowAndFind(window, "Sample");
	ASSERT_NE(id, 0u);
	WindowGeometry geometry;
	std::vector<uint32_t> pixels;
	ASSERT_TRUE(eventually([&] {
		return ReadWindow(id, &geometry, &pixels)
			&& pixels == SamplePicture(geometry.width, geometry.height);
	}));

	if (c.windowManager != nullptr && strcmp(c.windowManager, "i3") == 0) {
		// i3 has tiled it already.
	} else if (c.maximise) {
		ASSERT_TRUE(XTools::SendWmState(Server(), id, true, "_NET_WM_STATE_MAXIMIZED_VERT",
			"_NET_WM_STATE_MAXIMIZED_HORZ"));
	} else {
		ASSERT_EQ(XTools::Run(Server(),
					  {"xdotool", "windowsize", std::to_string(id), "500", "400"})
					  .exitCode,
			0);
	}
	if (c.getsItsSizeBack && c.maximise) {
		// The manager's answer first: the window maximised, or moved or
		// sized, seen within a second; a manager that declines (openbox)
		// gives none, and one that the window answers at once may be seen
		// only at its end. Without this the checks below could pass before
		// the manager had done anything.
		WindowProperties properties;
		eventually(
			[&] {
				return (XTools::Geometry(Server(), id, &geometry)
						   && (geometry.x != 100 || geometry.y != 100 || geometry.width != 206))
					|| (XTools::Properties(Server(), id, &properties)
						&& contains(properties.states, "_NET_WM_STATE_MAXIMIZED_VERT"));
			},
			1000000);
	}
	if (c.getsItsSizeBack) {
		// Back to its own size and place, every pixel its own, and
		// maximised no more.
		WindowProperties properties;
		EXPECT_TRUE(eventually([&] {
			return ReadWindow(id, &geometry, &pixels) && geometry.width == 206
				&& geometry.height == 107 && pixels == SamplePicture(206, 107)
				&& XTools::Properties(Server(), id, &properties)
				&& !contains(properties.states, "_NET_WM_STATE_MAXIMIZED_VERT")
				&& geometry.x == 100 && geometry.y == 100;
		})) << geometry.width
			<< " × " << geometry.height << " at " << geometry.x << ", " << geometry.y;
		EXPECT_TRUE(properties.hasMinMax);
		EXPECT_EQ(properties.maxWidth, 206);
		// And the window manager lets it move again. (A move that comes
		// within moments of the window's leaving the state may still meet
		// the manager's own restoring, or the place asked for again once
		// the window is mapped anew; a user's hand is slower. So the move is
		// asked until it holds.)
		EXPECT_TRUE(eventually([&] {
			XTools::Run(Server(), {"xdotool", "windowmove", std::to_string(id), "300", "200"});
			for (int looks = 0; looks < 10; looks++) {
				if (XTools::Geometry(Server(), id, &geometry) && geometry.x == 300
					&& geometry.y == 200)
					return true;
				snooze(20000);
			}
			return false;
		})) << geometry.x
			<< ", " << geometry.y;
	} else {
		// Larger, every pixel drawn by its views: the square that keeps to
		// the bottom-right corner is there, and the window was told.
		EXPECT_TRUE(eventually([&] {
			return ReadWindow(id, &geometry, &pixels) && geometry.width > 206
				&& geometry.height > 107
				&& pixels == SamplePicture(geometry.width, geometry.height)
				&& window->resizedTo == (geometry.width << 16 | geometry.height)
				&& window->Frame().IntegerWidth() == geometry.width;
		})) << geometry.width
			<< " × " << geometry.height;
	}
	if (const char* dir = getenv("VISTREL_SCREENSHOT_DIR")) {
		ScreenCapture::SavePng(Server(), std::string(dir) + "/resized-" + c.name + ".png", 0, 0,
			XvfbServer::kWidth, XvfbServer::kHeight);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, X11ResizeTest,
	::testing::Values(ResizeCase{"FixedResizedWithoutWindowManager", nullptr, false, kFixedFlags,
						  true},
		ResizeCase{"FixedResizedUnderOpenbox", "openbox", false, kFixedFlags, true},
		ResizeCase{"FixedMaximisedUnderOpenbox", "openbox", true, kFixedFlags, true},
		// These two carry out a resize or a maximise that the size hints
		// say no to.
		ResizeCase{"FixedResizedUnderFluxbox", "fluxbox", false, kFixedFlags, true},
		ResizeCase{"FixedMaximisedUnderFluxbox", "fluxbox", true, kFixedFlags, true},
		ResizeCase{"FixedResizedUnderIcewm", "icewm", false, kFixedFlags, true},
		// It keeps the size, but it is parked where maximised and no longer
		// moves unless the state is taken away.
		ResizeCase{"FixedMaximisedUnderAwesome", "awesome", true, kFixedFlags, true},
		ResizeCase{"ResizableResizedWithoutWindowManager", nullptr, false, 0, false},
		ResizeCase{"ResizableMaximisedUnderOpenbox", "openbox", true, 0, false},
		ResizeCase{"ResizableMaximisedUnderAwesome", "awesome", true, 0, false},
		// Tiled, it takes the size of the screen as it is mapped.
		ResizeCase{"ResizableTiledUnderI3", "i3", false, 0, false}),
	case_name<ResizeCase>);

} // namespace

namespace {

// Where an alert of the geometry shows over a monitor: centred across it, a
// third of the way down.
void
expect_placed_over(const WindowGeometry& alert, int monitorLeft, int monitorWidth,
	int monitorHeight)
{
	EXPECT_EQ(alert.x, monitorLeft + (monitorWidth - alert.width) / 2);
	EXPECT_EQ(alert.y, (monitorHeight - alert.height) / 3);
}

struct AlertCase {
	const char* name;
	bool windowManager;
	// The owner's content frame; the alert is centred over it, moved into
	// the right-hand monitor (640, 0) to (1279, 1023) where it would cross
	// an edge.
	BRect owner;
};

void
PrintTo(const AlertCase& c, std::ostream* out)
{
	*out << c.name;
}

class X11AlertPlacementTest : public X11DesktopTest,
							  public ::testing::WithParamInterface<AlertCase> {};

TEST_P(X11AlertPlacementTest, AnAlertFromAWindowBelongsToItAndShowsCentredOverItInItsMonitor)
{
	const AlertCase& c = GetParam();
	SplitIntoTwoMonitors();
	if (c.windowManager && !StartedWindowManager())
		return;
	StartApplication();
	SampleWindow* window = new SampleWindow(c.owner, "Sample", kFixedFlags);
	window->alertTitle = "";
	unsigned long windowId = ShowAndFind(window, "Sample");
	ASSERT_EQ(window->PostMessage(kAskForAlert), B_OK);
	// Titled with the application's name on the screen, not in the object.
	unsigned long alertId = 0;
	ASSERT_TRUE(XTools::WaitForWindow(Server(), "DesktopTest", kBoundMs, &alertId));

	WindowProperties properties;
	ASSERT_TRUE(XTools::Properties(Server(), alertId, &properties));
	EXPECT_EQ(properties.transientFor, windowId);
	EXPECT_EQ(properties.netName, "DesktopTest");
	EXPECT_TRUE(contains(properties.windowTypes, "_NET_WM_WINDOW_TYPE_DIALOG"));
	EXPECT_TRUE(contains(properties.states, "_NET_WM_STATE_SKIP_TASKBAR"));
	EXPECT_TRUE(contains(properties.states, "_NET_WM_STATE_MODAL"));
	EXPECT_EQ(properties.instance, program_invocation_short_name);

	WindowGeometry content, frame;
	ASSERT_TRUE(eventually([&] {
		return XTools::Geometry(Server(), alertId, &content)
			&& XTools::FrameGeometry(Server(), alertId, &frame) && content.x >= 640;
	})) << content.x;
	if (!c.windowManager) {
		int ownerWidth = c.owner.IntegerWidth(), ownerHeight = c.owner.IntegerHeight();
		int left = (int)c.owner.left + (int)std::floor((ownerWidth - content.width) / 2.0);
		int top = (int)c.owner.top + (int)std::floor((ownerHeight - content.height) / 2.0);
		EXPECT_EQ(content.x, std::clamp(left, 640, 1280 - content.width));
		EXPECT_EQ(content.y, std::clamp(top, 0, 1024 - content.height));
	}
	// On the right-hand monitor and over its owner: the content wholly, the
	// window manager's frame never reaching into the other monitor.
	EXPECT_GE(frame.x, 640);
	EXPECT_LE(content.x + content.width, 1280);
	EXPECT_LE(content.y + content.height, 1024);
	EXPECT_TRUE((c.owner & BRect(content.x, content.y, content.x + content.width - 1,
								   content.y + content.height - 1))
					.IsValid());

	ASSERT_TRUE(XTools::Key(Server(), "Escape"));
	EXPECT_TRUE(eventually([&] { return window->alertResult == 0; }));
	// Written before the result, on the window's thread.
	EXPECT_EQ(window->alertTitleSeen, "");
}

TEST_P(X11AlertPlacementTest, AnAlertFromNoWindowShowsOverThePrimaryMonitorAndHasItsOwnEntry)
{
	SplitIntoTwoMonitors();
	if (GetParam().windowManager && !StartedWindowManager())
		return;
	StartApplication();
	std::atomic<int32> result{-2};
	std::thread asker([&] {
		BAlert* alert = new BAlert("Notice", "Nothing to report\n", "Okay");
		result = alert->Go();
	});
	unsigned long alertId = 0;
	bool shown = XTools::WaitForWindow(Server(), "Notice", kBoundMs, &alertId);
	WindowProperties properties;
	WindowGeometry content;
	if (shown) {
		EXPECT_TRUE(XTools::Properties(Server(), alertId, &properties));
		EXPECT_EQ(properties.transientFor, 0u);
		EXPECT_FALSE(contains(properties.states, "_NET_WM_STATE_SKIP_TASKBAR"));
		EXPECT_TRUE(XTools::Geometry(Server(), alertId, &content));
		if (!GetParam().windowManager)
			expect_placed_over(content, 0, 640, 1024);
		EXPECT_LE(content.x + content.width, 640);
		EXPECT_TRUE(XTools::Key(Server(), "Escape"));
	}
	EXPECT_TRUE(eventually([&] { return result != -2; }));
	if (result == -2) {
		// Ends the wait, so that the thread can be joined.
		BWindow* alert = nullptr;
		for (int32 i = 0; i < fApp->CountWindows(); i++) {
			if (fApp->WindowAt(i) != nullptr && strcmp(fApp->WindowAt(i)->Title(), "Notice") == 0)
				alert = fApp->WindowAt(i);
		}
		if (alert != nullptr)
			alert->PostMessage(B_QUIT_REQUESTED);
	}
	asker.join();
	ASSERT_TRUE(shown);
}

INSTANTIATE_TEST_SUITE_P(Desktops, X11AlertPlacementTest,
	::testing::Values(
		AlertCase{"AtTheMonitorsCentreWithoutWindowManager", false, BRect(857, 458, 1062, 564)},
		AlertCase{"NearTheBottomRightEdgeWithoutWindowManager", false,
			BRect(1150, 950, 1355, 1056)},
		AlertCase{"NearTheLeftEdgeWithoutWindowManager", false, BRect(650, 20, 855, 126)},
		AlertCase{"AtTheMonitorsCentreUnderOpenbox", true, BRect(857, 458, 1062, 564)},
		AlertCase{"NearTheBottomRightEdgeUnderOpenbox", true, BRect(1100, 900, 1305, 1006)}),
	case_name<AlertCase>);

} // namespace
