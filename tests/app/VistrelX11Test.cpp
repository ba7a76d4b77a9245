// The program as a user meets it: vistrel itself under an Xvfb of the
// test's own (at depths 24, 16 and 8, with one monitor or two, with no window
// manager or openbox), driven with xdotool and read back from the screen.
#include "CaseName.h"
#include "ChildProcess.h"
#include "Files.h"
#include "Gaze.h"
#include "ProgramSettings.h"
#include "ReferenceEye.h"
#include "ScreenCapture.h"
#include "TemporaryHome.h"
#include "XTools.h"
#include "XvfbServer.h"
#include "XvfbTest.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kBoundMs = 10000;
// The window's content on the screen, and its eyes' corners.
constexpr int kLeft = 100;
constexpr int kTop = 100;
constexpr int kEyeSide = 100;
constexpr int kEyeLefts[] = {0, 99};
// Frames that agree with the renderer's in this share of their pixels show
// the same eye; the depth sort starts from the previous frame's order, so a
// few pixels may differ from a fresh eye's frame.
constexpr double kSameEye = 0.99;

void
pause_ms(int ms)
{
	struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
	nanosleep(&pause, nullptr);
}

template<typename Test>
bool
eventually_ms(Test test, int boundMs = kBoundMs)
{
	for (int waited = 0; !test(); waited += 20) {
		if (waited >= boundMs)
			return false;
		pause_ms(20);
	}
	return true;
}

class VistrelX11Test : public XvfbTest {
protected:
	void TearDown() override
	{
		fProgram.reset();
		XvfbTest::TearDown();
	}

	// Starts the program and waits until its window is mapped.
	void StartProgram(const std::vector<std::string>& more = {})
	{
		std::vector<std::string> environment = fHome.Environment();
		environment.push_back("DISPLAY=" + Server().Name());
		environment.push_back("VISTREL_DISPLAY=");
		// The about box draws text.
		environment.push_back(fHome.LeakCheckOptions());
		environment.insert(environment.end(), more.begin(), more.end());
		fProgram = std::make_unique<ChildProcess>(std::vector<std::string>{VISTREL_PATH},
			environment);
		ASSERT_TRUE(fProgram->Start());
		WaitForWindow();
	}

	void WaitForWindow()
	{
		ASSERT_TRUE(XTools::WaitForWindow(Server(), "Vistrel", kBoundMs, &fWindow))
			<< fProgram->Output() << fProgram->Errors();
	}

	// Moves the window as a user would and waits until the screen shows it
	// there.
	void MoveWindowTo(int x, int y)
	{
		XTools::Run(Server(),
			{"xdotool", "windowmove", std::to_string(fWindow), std::to_string(x),
				std::to_string(y)});
		WindowGeometry geometry;
		ASSERT_TRUE(eventually_ms([&] {
			return XTools::Geometry(Server(), fWindow, &geometry) && geometry.x == x
				&& geometry.y == y;
		}));
		// The program learns of the move from the window system.
		pause_ms(200);
	}

	// Closes the window by its close box and waits for the program's end.
	void CloseProgram()
	{
		ASSERT_TRUE(XTools::SendDeleteWindow(Server(), fWindow));
		fEnd = fProgram->Wait(kBoundMs);
		ASSERT_FALSE(fEnd.timedOut) << "the program did not end";
	}

	std::vector<uint32> EyeOnScreen(int eye)
	{
		std::vector<uint32_t> pixels;
		ScreenCapture::Read(Server(), kLeft + kEyeLefts[eye], kTop, kEyeSide, kEyeSide, &pixels);
		return std::vector<uint32>(pixels.begin(), pixels.end());
	}

	// Waits (bounded) until the eye shows the frame of a fresh eye at the
	// angles, as the screen holds its colours, and gives the share of
	// pixels in which they agree.
	double EyeShows(int eye, float pitch, float yaw)
	{
		std::vector<uint32> drawn = expected_eye(0, pitch, yaw);
		std::vector<uint32_t> shown = ScreenCapture::AsShown(Server(),
			std::vector<uint32_t>(drawn.begin(), drawn.end()));
		std::vector<uint32> expected(shown.begin(), shown.end());
		double agreement = 0;
		eventually_ms([&] {
			agreement = frame_agreement(EyeOnScreen(eye), expected);
			return agreement >= kSameEye;
		});
		return agreement;
	}

	// The windows of the program that are on the screen.
	int VisibleWindows()
	{
		ChildResult result = XTools::Run(Server(),
			{"xdotool", "search", "--onlyvisible", "--class", "Vistrel"});
		std::istringstream lines(result.out);
		std::string line;
		int count = 0;
		while (std::getline(lines, line))
			count += !line.empty();
		return count;
	}

	TemporaryHome fHome;
	std::unique_ptr<ChildProcess> fProgram;
	// Whether the window's content lies at the place with the size.
	testing::AssertionResult WindowIs(int x, int y, int width, int height)
	{
		WindowGeometry g;
		if (!XTools::Geometry(Server(), fWindow, &g))
			return testing::AssertionFailure() << "no geometry for the window";
		if (g.x != x || g.y != y || g.width != width || g.height != height)
			return testing::AssertionFailure() << g.width << " × " << g.height << " at " << g.x
											   << ", " << g.y;
		return testing::AssertionSuccess();
	}

	// How the program ended, once CloseProgram() has waited for it.
	ChildResult fEnd;
	unsigned long fWindow = 0;
};

TEST_F(VistrelX11Test, TheWindowOpensAt100And100With206By107PixelsAndItsTitle)
{
	StartProgram();
	WindowGeometry geometry;
	ASSERT_TRUE(XTools::Geometry(Server(), fWindow, &geometry));
	EXPECT_EQ(geometry.x, 100);
	EXPECT_EQ(geometry.y, 100);
	EXPECT_EQ(geometry.width, 206);
	EXPECT_EQ(geometry.height, 107);
	WindowProperties properties;
	ASSERT_TRUE(XTools::Properties(Server(), fWindow, &properties));
	EXPECT_EQ(properties.name, "Vistrel");
	EXPECT_TRUE(properties.acceptsDelete);
	// Neither resizable nor zoomable: its size is fixed.
	EXPECT_TRUE(properties.hasMinMax);
	EXPECT_EQ(properties.minWidth, 206);
	EXPECT_EQ(properties.maxWidth, 206);
	EXPECT_EQ(properties.minHeight, 107);
	EXPECT_EQ(properties.maxHeight, 107);
}

TEST_F(VistrelX11Test, AClickOnAnEyeOpensTheAboutBoxOnlyOnceReleased)
{
	StartProgram();
	ASSERT_EQ(VisibleWindows(), 1);
	ASSERT_TRUE(XTools::MouseMove(Server(), kLeft + 50, kTop + 50));
	ASSERT_TRUE(XTools::MouseDown(Server(), 1));
	pause_ms(500);
	EXPECT_EQ(VisibleWindows(), 1) << "the about box opened while the button was held";
	ASSERT_TRUE(XTools::MouseUp(Server(), 1));
	EXPECT_TRUE(eventually_ms([&] { return VisibleWindows() == 2; }));
}

TEST_F(VistrelX11Test, ClosingTheWindowEndsTheProgramWithZeroAndSavesTheFrame)
{
	StartProgram();
	CloseProgram();
	EXPECT_EQ(fEnd.exitCode, 0) << fEnd.out;
	EXPECT_EQ(fEnd.out, "");
	BRect saved;
	ASSERT_TRUE(SavedFrame(fHome, &saved));
	EXPECT_EQ(saved, BRect(100, 100, 305, 206));
}

TEST_F(VistrelX11Test, TheNextStartOpensWhereTheWindowWasMovedTo)
{
	StartProgram();
	MoveWindowTo(300, 200);
	CloseProgram();
	EXPECT_EQ(fEnd.exitCode, 0);
	BRect saved;
	ASSERT_TRUE(SavedFrame(fHome, &saved));
	EXPECT_EQ(saved, BRect(300, 200, 505, 306));

	StartProgram();
	WindowGeometry geometry;
	ASSERT_TRUE(XTools::Geometry(Server(), fWindow, &geometry));
	EXPECT_EQ(geometry.x, 300);
	EXPECT_EQ(geometry.y, 200);
	EXPECT_EQ(geometry.width, 206);
	EXPECT_EQ(geometry.height, 107);
}

// The about box belongs to its window: a click on an eye opens it centred
// over the window, moved onto the screen where the window lies near an
// edge, and titled with the program's name.
struct AboutCase {
	const char* name;
	int left;
	int top;
};

void
PrintTo(const AboutCase& c, std::ostream* out)
{
	*out << c.name;
}

class VistrelAboutTest : public VistrelX11Test, public testing::WithParamInterface<AboutCase> {};

TEST_P(VistrelAboutTest, TheAboutBoxOpensCentredOverTheWindowAndNamesTheProgram)
{
	const AboutCase& c = GetParam();
	float saved[4] = {(float)c.left, (float)c.top, (float)c.left + 205, (float)c.top + 106};
	ASSERT_TRUE(WriteFrameEntry(fHome, B_RECT_TYPE, saved, sizeof saved));
	StartProgram();
	ASSERT_TRUE(XTools::MouseMove(Server(), c.left + 50, c.top + 50));
	ASSERT_TRUE(XTools::Click(Server()));
	unsigned long about = 0;
	ASSERT_TRUE(eventually_ms([&] {
		for (unsigned long id : XTools::SearchName(Server(), "Vistrel"))
			if (id != fWindow && XTools::IsMapped(Server(), id))
				about = id;
		return about != 0;
	}));
	WindowProperties properties;
	ASSERT_TRUE(XTools::Properties(Server(), about, &properties));
	EXPECT_EQ(properties.transientFor, fWindow);
	EXPECT_EQ(properties.netName, "Vistrel");
	WindowGeometry box;
	ASSERT_TRUE(XTools::Geometry(Server(), about, &box));
	int left = c.left + (206 - box.width) / 2 - ((206 - box.width) % 2 != 0 ? 1 : 0);
	int top = c.top + (107 - box.height) / 2 - ((107 - box.height) % 2 != 0 ? 1 : 0);
	EXPECT_EQ(box.x, std::clamp(left, 0, (int)XvfbServer::kWidth - box.width));
	EXPECT_EQ(box.y, std::clamp(top, 0, (int)XvfbServer::kHeight - box.height));
	ASSERT_TRUE(XTools::Key(Server(), "Return"));
	EXPECT_TRUE(eventually_ms([&] { return !XTools::IsMapped(Server(), about); }));
	CloseProgram();
}

INSTANTIATE_TEST_SUITE_P(Places, VistrelAboutTest,
	testing::Values(AboutCase{"AtTheScreensCentre", 537, 458},
		AboutCase{"NearTheTopLeftCorner", 0, 0},
		AboutCase{"NearTheBottomRightCorner", 1074, 917}),
	case_name<AboutCase>);

// The platform's shortcuts: Ctrl+W closes the window as its close box does,
// Ctrl+Q asks the program to quit; either way the window saves its frame
// and the program ends with 0. With the about box open they are the about
// box's keys, which it does not take: Return closes it.
class VistrelShortcutTest : public VistrelX11Test,
							public testing::WithParamInterface<const char*> {};

TEST_P(VistrelShortcutTest, TheShortcutEndsTheProgramAndTheFrameIsSaved)
{
	StartProgram();
	MoveWindowTo(300, 200);
	// The about box first: the shortcut leaves it, Return closes it.
	ASSERT_TRUE(XTools::MouseMove(Server(), 350, 250));
	ASSERT_TRUE(XTools::Click(Server()));
	ASSERT_TRUE(eventually_ms([&] { return VisibleWindows() == 2; }));
	pause_ms(200);
	ASSERT_TRUE(XTools::Key(Server(), GetParam()));
	pause_ms(300);
	EXPECT_EQ(VisibleWindows(), 2) << "the about box took the shortcut";
	ASSERT_TRUE(XTools::Key(Server(), "Return"));
	ASSERT_TRUE(eventually_ms([&] { return VisibleWindows() == 1; }));

	pause_ms(200);
	ASSERT_TRUE(XTools::Key(Server(), GetParam()));
	fEnd = fProgram->Wait(kBoundMs);
	ASSERT_FALSE(fEnd.timedOut) << "the program did not end";
	EXPECT_EQ(fEnd.exitCode, 0) << fEnd.err;
	EXPECT_EQ(fEnd.out, "");
	BRect saved;
	ASSERT_TRUE(SavedFrame(fHome, &saved));
	EXPECT_EQ(saved, BRect(300, 200, 505, 306));
}

INSTANTIATE_TEST_SUITE_P(Keys, VistrelShortcutTest, testing::Values("ctrl+w", "ctrl+q"),
	[](const testing::TestParamInfo<const char*>& info) {
		return std::string(info.param[5] == 'w' ? "CtrlW" : "CtrlQ");
	});

// A screen of 192 dots per inch, as a desktop says it (the server's
// resolution and Xft.dpi both 192): the window, its eyes and its dragger are
// twice as large, and the eyes are rendered at that size, so that over the
// eye area the rows and the columns are not pairs of equal pixels, as a
// picture blown up would be. The frame is saved in screen pixels, and
// GDK_SCALE and VISTREL_SCALE say otherwise over the desktop's resolution.
class VistrelScaleTest : public VistrelX11Test {
protected:
	VistrelScaleTest() { Server().AddArguments({"-dpi", "192"}); }

	void SetUp() override
	{
		VistrelX11Test::SetUp();
		if (HasFatalFailure())
			return;
		std::string resources = fHome.In("resources");
		ASSERT_TRUE(WriteFile(resources, "Xft.dpi: 192\n"));
		ASSERT_EQ(XTools::Run(Server(), {"xrdb", "-merge", resources}).exitCode, 0);
	}

	// Whether some column (or row) of the area pairs with its neighbour
	// nowhere: in a picture blown up from half the size, columns 2k and
	// 2k + 1 are equal everywhere.
	static bool HasUnpairedColumnAndRow(const std::vector<uint32_t>& pixels, int width,
		int height)
	{
		bool column = false, row = false;
		for (int x = 0; x + 1 < width && !column; x += 2)
			for (int y = 0; y < height && !column; y++)
				column = pixels[(size_t)y * width + x] != pixels[(size_t)y * width + x + 1];
		for (int y = 0; y + 1 < height && !row; y += 2)
			for (int x = 0; x < width && !row; x++)
				row = pixels[(size_t)y * width + x] != pixels[(size_t)(y + 1) * width + x];
		return column && row;
	}
};

TEST_F(VistrelScaleTest, TheWindowIsTwiceAsLargeAndItsEyesAreSharp)
{
	StartProgram();
	// The first run's place and size, in units of two pixels.
	EXPECT_TRUE(WindowIs(200, 200, 412, 214));
	// The eyes turn to the pointer, drawn at their own size.
	ASSERT_TRUE(XTools::MouseMove(Server(), 700, 450));
	std::vector<uint32_t> eyes;
	bool read = false;
	EXPECT_TRUE(eventually_ms([&] {
		read = ScreenCapture::Read(Server(), 200, 200, 398, 200, &eyes);
		return read && HasUnpairedColumnAndRow(eyes, 398, 200);
	})) << "the eyes are a picture of half the size blown up " << read << " " << eyes.size();
	// The dragger's ridges, twice as wide, in the bottom-right corner: the
	// unit (204, 106) of the window lies on one.
	for (int y : {412, 413})
		for (int x : {608, 609})
			EXPECT_EQ(ScreenCapture::Pixel(Server(), x, y), 0xa0a0a0u) << x << ", " << y;
	if (const char* dir = getenv("VISTREL_SCREENSHOT_DIR"))
		ScreenCapture::SavePng(Server(), std::string(dir) + "/vistrel-192dpi.png", 150, 150, 560,
			320);
	// The about box at twice the size, titled with the program's name.
	ASSERT_TRUE(XTools::MouseMove(Server(), 300, 300));
	ASSERT_TRUE(XTools::Click(Server()));
	unsigned long about = 0;
	ASSERT_TRUE(eventually_ms([&] {
		for (unsigned long id : XTools::SearchName(Server(), "Vistrel"))
			if (id != fWindow && XTools::IsMapped(Server(), id))
				about = id;
		return about != 0;
	}));
	WindowGeometry box;
	ASSERT_TRUE(XTools::Geometry(Server(), about, &box));
	EXPECT_GE(box.width, 620);
	if (const char* dir = getenv("VISTREL_SCREENSHOT_DIR"))
		ScreenCapture::SavePng(Server(), std::string(dir) + "/about-192dpi.png", 0, 0,
			XvfbServer::kWidth, XvfbServer::kHeight);
	ASSERT_TRUE(XTools::Key(Server(), "Escape"));
	ASSERT_TRUE(eventually_ms([&] { return !XTools::IsMapped(Server(), about); }));

	CloseProgram();
	BRect saved;
	ASSERT_TRUE(SavedFrame(fHome, &saved));
	EXPECT_EQ(saved, BRect(200, 200, 611, 413)) << "the frame is saved in screen pixels";

	// The same place at scale 1 and 3, and the size of each.
	const struct {
		const char* variable;
		int width, height;
	} overrides[] = {{"VISTREL_SCALE=1", 206, 107}, {"GDK_SCALE=3", 618, 321}};
	for (const auto& o : overrides) {
		SCOPED_TRACE(o.variable);
		StartProgram({o.variable});
		EXPECT_TRUE(WindowIs(200, 200, o.width, o.height));
		CloseProgram();
		ASSERT_TRUE(SavedFrame(fHome, &saved));
		EXPECT_EQ(saved.LeftTop(), BPoint(200, 200));
	}
}

// Restarts under window managers that put a frame around the window: the
// content opens where it was left, and so is saved again, every time. (i3
// puts its frame, not the content, at the place a floating window asks for
// as it maps it, which made the window creep by the frame's border and
// title at each start.)
class VistrelRestartTest : public VistrelX11Test,
						   public testing::WithParamInterface<const char*> {};

TEST_P(VistrelRestartTest, FourRestartsOpenWhereTheWindowWasLeftToThePixel)
{
	if (!StartedWindowManager(GetParam()))
		return;
	float saved[4] = {300, 200, 505, 306};
	ASSERT_TRUE(WriteFrameEntry(fHome, B_RECT_TYPE, saved, sizeof saved));
	for (int start = 1; start <= 4; start++) {
		SCOPED_TRACE("start " + std::to_string(start));
		StartProgram();
		EXPECT_TRUE(eventually_ms([&] { return WindowIs(300, 200, 206, 107); }))
			<< WindowIs(300, 200, 206, 107).message();
		// The program learns where it is from the window system.
		pause_ms(200);
		CloseProgram();
		BRect frame;
		ASSERT_TRUE(SavedFrame(fHome, &frame));
		EXPECT_EQ(frame, BRect(300, 200, 505, 306));
	}
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, VistrelRestartTest,
	testing::Values("openbox", "fluxbox", "icewm", "i3", "awesome"),
	[](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Settings damaged on the disk (a length of 64, then "VMSG" and nothing
// more): the program keeps the file aside, saves its frame at close as on a
// first run, and the next start opens where the window was left.
TEST_F(VistrelX11Test, ADamagedSettingsFileIsKeptAsideAndTheNextStartOpensWhereItWasLeft)
{
	const std::string damaged("\x40\0\0\0VMSG", 8);
	std::string path = fHome.SetPath(kProgramApp, kProgramSet);
	ASSERT_TRUE(WriteFile(path, damaged));
	StartProgram();
	std::string line;
	ASSERT_TRUE(fProgram->ReadLine(&line, kBoundMs)) << fProgram->Output();
	EXPECT_EQ(line,
		"Settings file " + path + " was damaged; moved it to " + path
			+ ".damaged and started afresh.");
	EXPECT_EQ(ReadFile(path + ".damaged"), damaged);
	WindowGeometry geometry;
	ASSERT_TRUE(XTools::Geometry(Server(), fWindow, &geometry));
	EXPECT_EQ(geometry.x, 100);
	EXPECT_EQ(geometry.y, 100);

	MoveWindowTo(300, 200);
	CloseProgram();
	EXPECT_EQ(fEnd.exitCode, 0);
	EXPECT_EQ(fEnd.out, "") << "more than the one line";
	BRect saved;
	ASSERT_TRUE(SavedFrame(fHome, &saved));
	EXPECT_EQ(saved, BRect(300, 200, 505, 306));
	EXPECT_EQ(ReadFile(path + ".damaged"), damaged);
	EXPECT_EQ(DirectoryEntries(fHome.AppDir(kProgramApp)),
		(std::vector<std::string>{"settings", "settings.damaged"}));

	StartProgram();
	ASSERT_TRUE(XTools::Geometry(Server(), fWindow, &geometry));
	EXPECT_EQ(geometry.x, 300);
	EXPECT_EQ(geometry.y, 200);
	CloseProgram();
	EXPECT_EQ(fEnd.out, "");
}

// The program's end when X goes away: the server ended, or the program's
// connection killed by another client (xdotool windowkill). The window
// saves the frame it last knew, the program ends with status 1 and says so
// in one line on standard error, naming the display. With the about box
// open, the box is closed first and the window then saves all the same.
struct LostCase {
	const char* name;
	bool windowManager;
	bool aboutBoxOpen;
	bool killClient;
};

void
PrintTo(const LostCase& c, std::ostream* out)
{
	*out << c.name;
}

class VistrelLostTest : public VistrelX11Test, public testing::WithParamInterface<LostCase> {};

TEST_P(VistrelLostTest, TheFrameLastKnownIsSavedAndTheProgramEndsWithStatus1AndOneLine)
{
	const LostCase& c = GetParam();
	if (c.windowManager && !StartedWindowManager())
		return;
	StartProgram();
	if (!c.windowManager)
		MoveWindowTo(300, 200);
	WindowGeometry geometry;
	ASSERT_TRUE(XTools::Geometry(Server(), fWindow, &geometry));
	if (c.aboutBoxOpen) {
		ASSERT_TRUE(XTools::MouseMove(Server(), geometry.x + 50, geometry.y + 50));
		ASSERT_TRUE(XTools::Click(Server()));
		ASSERT_TRUE(eventually_ms([&] { return VisibleWindows() == 2; }));
	}
	std::string display = Server().Name();
	if (c.killClient)
		XTools::Run(Server(), {"xdotool", "windowkill", std::to_string(fWindow)});
	else
		Server().Stop();

	fEnd = fProgram->Wait(kBoundMs);
	ASSERT_FALSE(fEnd.timedOut) << "the program did not end";
	EXPECT_EQ(fEnd.exitCode, 1);
	EXPECT_EQ(fEnd.err, "vistrel: the connection to display \"" + display + "\" was lost; quitting\n");
	EXPECT_EQ(fEnd.out, "");
	BRect saved;
	ASSERT_TRUE(SavedFrame(fHome, &saved));
	EXPECT_EQ(saved, BRect(geometry.x, geometry.y, geometry.x + 205, geometry.y + 106));
}

INSTANTIATE_TEST_SUITE_P(Ways, VistrelLostTest,
	testing::Values(LostCase{"TheServerEnds", false, false, false},
		LostCase{"TheServerEndsUnderOpenbox", true, false, false},
		LostCase{"TheServerEndsWithTheAboutBoxOpen", false, true, false},
		LostCase{"AnotherClientKillsTheConnection", false, false, true}),
	case_name<LostCase>);

// A window that another client destroys (xdotool windowclose) counts as
// closed: the program saves its frame and ends as on a close, with status 0
// and nothing written.
class VistrelDestroyedTest : public VistrelX11Test, public testing::WithParamInterface<bool> {};

TEST_P(VistrelDestroyedTest, TheWindowDestroyedByAnotherClientIsClosedAndItsFrameSaved)
{
	bool windowManager = GetParam();
	if (windowManager && !StartedWindowManager())
		return;
	StartProgram();
	if (!windowManager)
		MoveWindowTo(300, 200);
	WindowGeometry geometry;
	ASSERT_TRUE(XTools::Geometry(Server(), fWindow, &geometry));
	XTools::Run(Server(), {"xdotool", "windowclose", std::to_string(fWindow)});

	fEnd = fProgram->Wait(kBoundMs);
	ASSERT_FALSE(fEnd.timedOut) << "the program lives on without its window";
	EXPECT_EQ(fEnd.exitCode, 0);
	EXPECT_EQ(fEnd.out, "");
	EXPECT_EQ(fEnd.err, "");
	BRect saved;
	ASSERT_TRUE(SavedFrame(fHome, &saved));
	EXPECT_EQ(saved, BRect(geometry.x, geometry.y, geometry.x + 205, geometry.y + 106));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, VistrelDestroyedTest, testing::Values(false, true),
	[](const testing::TestParamInfo<bool>& info) {
		return info.param ? "UnderOpenbox" : "WithoutAWindowManager";
	});

// Another process (this test) holds the settings file's lock, as flock -x
// does, while the window is closed: the window leaves the screen at once,
// while the save waits. A lock given up while it waits lets the place be
// saved; one held beyond the bound makes the program say, in one line, that
// the place was not saved and why, and end; the next start opens where the
// window was last saved.
struct LockedCase {
	const char* name;
	bool givenUp;
};

void
PrintTo(const LockedCase& c, std::ostream* out)
{
	*out << c.name;
}

// Whether the process runs a thread of that name.
bool
runs_thread(pid_t pid, const std::string& name)
{
	std::string tasks = "/proc/" + std::to_string(pid) + "/task";
	DIR* directory = opendir(tasks.c_str());
	if (directory == nullptr)
		return false;
	bool found = false;
	while (dirent* entry = readdir(directory)) {
		if (entry->d_name[0] != '.' && ReadFile(tasks + "/" + entry->d_name + "/comm") == name + "\n")
			found = true;
	}
	closedir(directory);
	return found;
}

class VistrelLockedTest : public VistrelX11Test, public testing::WithParamInterface<LockedCase> {};

TEST_P(VistrelLockedTest, TheWindowLeavesAtOnceAndTheSaveWaitsForTheLockWithinABound)
{
	const LockedCase& c = GetParam();
	const float before[4] = {500, 400, 705, 506};
	ASSERT_TRUE(WriteFrameEntry(fHome, B_RECT_TYPE, before, sizeof before));
	StartProgram();
	MoveWindowTo(300, 200);
	std::string path = fHome.SetPath(kProgramApp, kProgramSet);
	int lock = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	ASSERT_GE(lock, 0);
	ASSERT_EQ(flock(lock, LOCK_EX), 0);

	ASSERT_TRUE(XTools::SendDeleteWindow(Server(), fWindow));
	EXPECT_TRUE(eventually_ms([&] { return !XTools::IsMapped(Server(), fWindow); }, 1000))
		<< "the window stays on the screen while the save waits";
	EXPECT_TRUE(eventually_ms([&] { return runs_thread(fProgram->Pid(), "settings save"); }))
		<< "the save does not wait for the lock";
	if (c.givenUp)
		close(lock);
	fEnd = fProgram->Wait(2 * kBoundMs);
	if (!c.givenUp)
		close(lock);
	ASSERT_FALSE(fEnd.timedOut) << "the program did not end";
	EXPECT_EQ(fEnd.exitCode, 0);
	EXPECT_EQ(fEnd.err, "");

	BRect saved;
	ASSERT_TRUE(SavedFrame(fHome, &saved));
	if (c.givenUp) {
		EXPECT_EQ(fEnd.out, "");
		EXPECT_EQ(saved, BRect(300, 200, 505, 306));
	} else {
		EXPECT_EQ(fEnd.out,
			"The window's place was not saved: another process has held the settings file "
				+ path + " locked for 10 seconds.\n");
		EXPECT_EQ(saved, BRect(500, 400, 705, 506));
	}

	StartProgram();
	WindowGeometry geometry;
	ASSERT_TRUE(XTools::Geometry(Server(), fWindow, &geometry));
	EXPECT_EQ(geometry.x, c.givenUp ? 300 : 500);
	EXPECT_EQ(geometry.y, c.givenUp ? 200 : 400);
	CloseProgram();
	EXPECT_EQ(fEnd.out, "");
}

INSTANTIATE_TEST_SUITE_P(Holds, VistrelLockedTest,
	testing::Values(LockedCase{"GivenUpWhileTheSaveWaits", true},
		LockedCase{"HeldBeyondTheBound", false}),
	case_name<LockedCase>);

// The eyes at every depth the screen may have, with and without a window
// manager: the renderer's frames in its colours, as the screen holds them
// (exactly, on a screen of 256 colours).
struct DepthCase {
	const char* name;
	int depth;
	bool windowManager;
};

void
PrintTo(const DepthCase& c, std::ostream* out)
{
	*out << c.name;
}

class VistrelDepthTest : public VistrelX11Test, public testing::WithParamInterface<DepthCase> {
protected:
	void SetUp() override
	{
		Server().SetDepth(GetParam().depth);
		VistrelX11Test::SetUp();
		if (!HasFatalFailure() && GetParam().windowManager)
			StartedWindowManager();
	}
};

TEST_P(VistrelDepthTest, BothEyesTurnToThePointerFarRightAndThenFarLeft)
{
	// Level with the eyes' centres, at y = 149.5 on the screen.
	XTools::MouseMove(Server(), 700, 149);
	StartProgram();
	long double dy = 149 - (kTop + 49.5L);

	ASSERT_TRUE(XTools::MouseMove(Server(), 1279, 149));
	for (int eye = 0; eye < 2; eye++)
		EXPECT_GE(EyeShows(eye, gaze_angle_vertical(dy), -kGazeLimit), kSameEye) << "eye " << eye;
	std::vector<uint32> lookingRight = EyeOnScreen(0);

	ASSERT_TRUE(XTools::MouseMove(Server(), 0, 149));
	for (int eye = 0; eye < 2; eye++) {
		long double dx = 0 - (kLeft + kEyeLefts[eye] + 49.5L);
		EXPECT_GE(EyeShows(eye, gaze_angle_vertical(dy), gaze_angle_horizontal(dx)), kSameEye)
			<< "eye " << eye;
	}
	// The pupil went from one side to the other.
	EXPECT_LT(frame_agreement(EyeOnScreen(0), lookingRight), 0.9);
	if (const char* dir = getenv("VISTREL_SCREENSHOT_DIR"))
		ScreenCapture::SavePng(Server(), std::string(dir) + "/eyes-" + GetParam().name + ".png",
			kLeft, kTop, 206, 107);
}

INSTANTIATE_TEST_SUITE_P(Depths, VistrelDepthTest,
	testing::Values(DepthCase{"Depth24", 24, false}, DepthCase{"Depth16", 16, false},
		DepthCase{"Depth8", 8, false}, DepthCase{"Depth8UnderOpenbox", 8, true}),
	case_name<DepthCase>);

std::string
host_name()
{
	char host[HOST_NAME_MAX + 1] = {};
	gethostname(host, sizeof host - 1);
	return host;
}

TEST_F(VistrelX11Test, TheWindowNamesItsProgramAndProcessAndCarriesTheEyeIcon)
{
	StartProgram();
	WindowProperties properties;
	ASSERT_TRUE(XTools::Properties(Server(), fWindow, &properties));
	EXPECT_EQ(properties.instance, "vistrel");
	EXPECT_EQ(properties.className, "Vistrel");
	EXPECT_EQ(properties.pid, (long)fProgram->Pid());
	EXPECT_EQ(properties.clientMachine, host_name());

	// The icon that render-eye draws and the install step puts in the icon
	// theme, in its four sizes, with a transparent background.
	std::vector<IconImage> icons = XTools::Icons(properties.icon);
	ASSERT_EQ(icons.size(), 4u);
	const int sides[] = {16, 32, 48, 128};
	for (size_t i = 0; i < icons.size(); i++) {
		int side = sides[i];
		EXPECT_EQ(icons[i].width, side);
		EXPECT_EQ(icons[i].height, side);
		std::string path = fHome.In("icon-" + std::to_string(side) + ".png");
		ASSERT_EQ(XTools::Run(Server(), {RENDER_EYE_PATH, "--icon", std::to_string(side), path})
					  .exitCode,
			0);
		int width = 0, height = 0;
		std::vector<uint32_t> drawn;
		ASSERT_TRUE(ScreenCapture::ReadPng(path, &width, &height, &drawn));
		EXPECT_EQ(icons[i].argb, drawn) << side << " px";
		EXPECT_EQ(icons[i].argb[0] >> 24, 0u) << "the corner is transparent";
		EXPECT_EQ(icons[i].argb[(size_t)side * side / 2 + side / 2] >> 24, 0xffu)
			<< "the middle is the eye";
	}
	// The about box is the program's too.
	ASSERT_TRUE(XTools::MouseMove(Server(), kLeft + 50, kTop + 50));
	ASSERT_TRUE(XTools::Click(Server()));
	unsigned long about = 0;
	ASSERT_TRUE(eventually_ms([&] {
		// Titled with the program's name, as the main window is.
		for (unsigned long id : XTools::SearchName(Server(), "Vistrel"))
			if (id != fWindow)
				about = id;
		return about != 0;
	}));
	WindowProperties aboutProperties;
	ASSERT_TRUE(XTools::Properties(Server(), about, &aboutProperties));
	EXPECT_EQ(aboutProperties.instance, "vistrel");
	EXPECT_EQ(aboutProperties.pid, (long)fProgram->Pid());
	EXPECT_EQ(aboutProperties.transientFor, fWindow);
}

// Saved positions on a screen whose two monitors (640 × 512 each) leave
// its other two quarters dark: a window that some monitor shows, in part
// or whole, opens where it was saved (at the nearest pixel, for a position
// that is no whole number); one that none would show, or that X cannot
// hold, opens at the first run's (100, 100).
struct PositionCase {
	const char* name;
	float left;
	float top;
	int openedLeft;
	int openedTop;
};

void
PrintTo(const PositionCase& c, std::ostream* out)
{
	*out << c.name;
}

class VistrelPositionTest : public VistrelX11Test,
							public testing::WithParamInterface<PositionCase> {};

TEST_P(VistrelPositionTest, OpensWhereSavedOnlyWhereSomeMonitorShowsIt)
{
	const PositionCase& c = GetParam();
	ASSERT_EQ(XTools::Run(Server(),
				  {"xrandr", "--setmonitor", "top-left", "640/169x512/135+0+0", "screen"})
				  .exitCode,
		0);
	ASSERT_EQ(XTools::Run(Server(),
				  {"xrandr", "--setmonitor", "bottom-right", "640/169x512/135+640+512", "none"})
				  .exitCode,
		0);
	float saved[4] = {c.left, c.top, c.left + 205, c.top + 106};
	ASSERT_TRUE(WriteFrameEntry(fHome, B_RECT_TYPE, saved, sizeof saved));
	StartProgram();
	WindowGeometry geometry;
	ASSERT_TRUE(XTools::Geometry(Server(), fWindow, &geometry));
	EXPECT_EQ(geometry.x, c.openedLeft);
	EXPECT_EQ(geometry.y, c.openedTop);
	EXPECT_EQ(geometry.width, 206);
	// The program believes the place it is shown at: the eyes look the
	// right way, and closing saves that place.
	CloseProgram();
	BRect frame;
	ASSERT_TRUE(SavedFrame(fHome, &frame));
	EXPECT_EQ(frame.LeftTop(), BPoint(c.openedLeft, c.openedTop));
	EXPECT_EQ(fEnd.out, "");
}

INSTANTIATE_TEST_SUITE_P(Positions, VistrelPositionTest,
	testing::Values(PositionCase{"OnTheSecondMonitor", 900, 700, 900, 700},
		PositionCase{"PartlyOnTheSecondMonitor", 1200, 950, 1200, 950},
		PositionCase{"PartlyOnTheFirstMonitor", -100, -50, -100, -50},
		PositionCase{"OnTheScreenButOnNoMonitor", 100, 700, 100, 100},
		PositionCase{"OffEveryMonitor", 3000, 2500, 100, 100},
		PositionCase{"Beyond16Bits", 65936, 100, 100, 100},
		PositionCase{"AtABillion", 1e9f, 100, 100, 100},
		PositionCase{"NoWholeNumber", 300.5f, 200.25f, 301, 200}),
	case_name<PositionCase>);

// The programs started where there is no display: one line on standard
// error that names the program, and status 1.
struct NoDisplayCase {
	const char* name;
	const char* path;
	const char* line;
};

void
PrintTo(const NoDisplayCase& c, std::ostream* out)
{
	*out << c.name;
}

class NoDisplayTest : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplayTest, TheProgramSaysWhoItIsInOneLineAndEndsWithStatus1)
{
	const NoDisplayCase& c = GetParam();
	TemporaryHome home;
	std::vector<std::string> environment = home.Environment();
	environment.push_back("DISPLAY=");
	environment.push_back("VISTREL_DISPLAY=");
	ChildResult result = ChildProcess::Run({c.path}, environment, kBoundMs);
	ASSERT_FALSE(result.timedOut);
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_EQ(result.out, "");
	EXPECT_EQ(result.err, c.line);
}

INSTANTIATE_TEST_SUITE_P(Programs, NoDisplayTest,
	testing::Values(
		NoDisplayCase{"Vistrel", VISTREL_PATH,
			"vistrel: cannot open a display: $DISPLAY is not set; start vistrel in an X "
			"session\n"},
		NoDisplayCase{"ReplicantShelf", SHELF_PATH,
			"replicant-shelf: cannot open a display: $DISPLAY is not set; start "
			"replicant-shelf in an X session\n"}),
	case_name<NoDisplayCase>);

}
