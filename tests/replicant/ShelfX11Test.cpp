// Replicants as a user makes them: vistrel and the replicant shelf as
// programs under an Xvfb of the test's own, the panel dragged by its handle
// from one to the other with xdotool over XDND, and the screen read back.
#include "ChildProcess.h"
#include "ScreenCapture.h"
#include "ShelfStore.h"
#include "TemporaryHome.h"
#include "XTools.h"
#include "XvfbTest.h"

#include "Eventually.h"

#include "Message.h"
#include "Rect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kBoundMs = 10000;
constexpr bigtime_t kBound = kBoundMs * 1000LL;
// vistrel's window and the point on its dragger where the drag starts.
constexpr int kVistrelLeft = 100;
constexpr int kVistrelTop = 100;
constexpr int kGrabX = 201;
constexpr int kGrabY = 102;
// The shelf's window.
constexpr int kShelfLeft = 400;
constexpr int kShelfTop = 100;
constexpr uint32_t kShelfColor = 0xc8ccd2;
// Where the panel is dropped, and so where its top-left corner lands.
constexpr int kDropX = 650;
constexpr int kDropY = 300;
constexpr int kPanelLeft = kDropX - kGrabX;
constexpr int kPanelTop = kDropY - kGrabY;
constexpr int kPanelWidth = 206;
constexpr int kPanelHeight = 107;

class ShelfX11Test : public XvfbTest {
protected:
	void SetUp() override { XvfbTest::SetUp(); }

	void TearDown() override
	{
		fVistrel.reset();
		fShelf.reset();
		XvfbTest::TearDown();
	}

	std::vector<std::string> Environment()
	{
		std::vector<std::string> environment = fHome.Environment();
		environment.push_back("DISPLAY=" + Server().Name());
		environment.push_back("VISTREL_DISPLAY=");
		// The shelf draws text.
		environment.push_back(fHome.LeakCheckOptions());
		return environment;
	}

	void Start(std::unique_ptr<ChildProcess>* program, const char* path, const char* title,
		unsigned long* window)
	{
		*program = std::make_unique<ChildProcess>(std::vector<std::string>{path}, Environment());
		ASSERT_TRUE((*program)->Start());
		ASSERT_TRUE(XTools::WaitForWindow(Server(), title, kBoundMs, window))
			<< (*program)->Output() << (*program)->Errors();
	}

	// Closes a program's window by its close box and waits for its end.
	void Close(const std::unique_ptr<ChildProcess>& program, unsigned long window)
	{
		ASSERT_TRUE(XTools::SendDeleteWindow(Server(), window));
		ChildResult result = program->Wait(kBoundMs);
		ASSERT_FALSE(result.timedOut) << "the program did not end";
		EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
	}

	// Presses on vistrel's dragger, moves over to the point in steps, and
	// releases there.
	void DragPanelTo(int x, int y)
	{
		const int pressX = kVistrelLeft + kGrabX, pressY = kVistrelTop + kGrabY;
		ASSERT_TRUE(XTools::MouseMove(Server(), pressX, pressY));
		snooze(100000);
		ASSERT_TRUE(XTools::MouseDown(Server()));
		snooze(100000);
		for (int step = 1; step <= 4; step++) {
			ASSERT_TRUE(XTools::MouseMove(Server(), pressX + (x - pressX) * step / 4,
				pressY + (y - pressY) * step / 4));
			snooze(60000);
		}
		ASSERT_TRUE(XTools::MouseUp(Server()));
	}

	uint32_t Pixel(int x, int y) { return ScreenCapture::Pixel(Server(), x, y); }

	// A window is mapped before its views have drawn; the shelf has drawn
	// once its own colour shows.
	bool ShelfDrawn()
	{
		return eventually([&] { return Pixel(kShelfLeft + 5, kShelfTop + 5) == kShelfColor; },
			kBound);
	}

	// The panel in the shelf with its top-left corner at the screen point:
	// black in its corners, the shelf around it.
	bool PanelInShelf(int left = kPanelLeft, int top = kPanelTop)
	{
		return Pixel(left, top) == 0 && Pixel(left + 200, top + 50) == 0
			&& Pixel(left - 1, top) == kShelfColor
			&& Pixel(left + kPanelWidth, top + 50) == kShelfColor
			&& Pixel(left + 10, top + kPanelHeight) == kShelfColor;
	}

	// The right edge of what the screen shows of a window.
	static int ScreenRight(const WindowGeometry& window)
	{
		return std::min(window.x + window.width, (int)XvfbServer::kWidth);
	}

	// Whether a row of the screen, between two columns, shows anything but
	// the shelf's colour (the help text).
	bool RowHasText(int y, int left, int right)
	{
		std::vector<uint32_t> row;
		if (!ScreenCapture::Read(Server(), left, y, right - left + 1, 1, &row))
			return false;
		return std::any_of(row.begin(), row.end(), [](uint32_t p) { return p != kShelfColor; });
	}

	std::vector<uint32_t> PanelEyes()
	{
		std::vector<uint32_t> pixels;
		ScreenCapture::Read(Server(), kPanelLeft, kPanelTop, 199, 100, &pixels);
		return pixels;
	}

	// The eyes turn when the pointer goes from far left to far right.
	bool EyesFollowThePointer()
	{
		XTools::MouseMove(Server(), 0, 600);
		snooze(300000);
		std::vector<uint32_t> left = PanelEyes();
		XTools::MouseMove(Server(), 1279, 0);
		return eventually([&] { return PanelEyes() != left; }, kBound);
	}

	TemporaryHome fHome;
	std::unique_ptr<ChildProcess> fVistrel;
	std::unique_ptr<ChildProcess> fShelf;
	unsigned long fVistrelWindow = 0;
	unsigned long fShelfWindow = 0;
};

TEST_F(ShelfX11Test, APanelDraggedIntoTheShelfRunsThereAndComesBackWithIt)
{
	Start(&fVistrel, VISTREL_PATH, "Vistrel", &fVistrelWindow);
	Start(&fShelf, SHELF_PATH, "Replicant Shelf", &fShelfWindow);
	ASSERT_TRUE(ShelfDrawn());
	ASSERT_EQ(Pixel(kPanelLeft, kPanelTop), kShelfColor);

	DragPanelTo(kDropX, kDropY);
	ASSERT_TRUE(eventually([&] { return PanelInShelf(); }, kBound)) << fShelf->Output();
	EXPECT_TRUE(EyesFollowThePointer());
	// vistrel keeps its own panel.
	EXPECT_EQ(Pixel(kVistrelLeft + 200, kVistrelTop + 50), 0u);

	Close(fVistrel, fVistrelWindow);
	EXPECT_TRUE(EyesFollowThePointer()) << "the replicant stopped with vistrel";

	Close(fShelf, fShelfWindow);
	std::unique_ptr<ChildProcess> again;
	Start(&again, SHELF_PATH, "Replicant Shelf", &fShelfWindow);
	EXPECT_TRUE(eventually([&] { return PanelInShelf(); }, kBound)) << again->Output();
	EXPECT_TRUE(EyesFollowThePointer());
	EXPECT_TRUE(again->Output().empty()) << again->Output();
	Close(again, fShelfWindow);
}

TEST_F(ShelfX11Test, AnArchiveOfAnUnknownSignatureIsReportedAndTheShelfRunsOn)
{
	{
		BMessage archive;
		archive.AddRect("_frame", BRect(0, 0, 205, 106));
		archive.AddInt32("eyeNum", 2);
		archive.AddString("class", "EyeView");
		archive.AddString("add_on", "application/x-vnd.test-unknown");
		std::vector<char> flat((size_t)archive.FlattenedSize());
		ASSERT_EQ(archive.Flatten(flat.data(), (ssize_t)flat.size()), B_OK);
		ShelfStore store;
		ASSERT_EQ(store.Open(), B_OK);
		std::string name;
		ASSERT_EQ(store.Add(flat.data(), flat.size(), &name), B_OK);
	}
	Start(&fVistrel, VISTREL_PATH, "Vistrel", &fVistrelWindow);
	Start(&fShelf, SHELF_PATH, "Replicant Shelf", &fShelfWindow);
	ASSERT_TRUE(eventually(
		[&] {
			return fShelf->Output().find(
					   "cannot load the image for signature "
					   "application/x-vnd.test-unknown")
				!= std::string::npos;
		},
		kBound))
		<< fShelf->Output();
	ASSERT_TRUE(ShelfDrawn());
	std::string output = fShelf->Output();
	EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;

	// It runs on and takes a panel.
	DragPanelTo(kDropX, kDropY);
	EXPECT_TRUE(eventually([&] { return PanelInShelf(); }, kBound)) << fShelf->Output();
	Close(fShelf, fShelfWindow);
	Close(fVistrel, fVistrelWindow);
}

TEST_F(ShelfX11Test, ADropWhereNoWindowAcceptsItLeavesEverythingAsItWas)
{
	Start(&fVistrel, VISTREL_PATH, "Vistrel", &fVistrelWindow);
	Start(&fShelf, SHELF_PATH, "Replicant Shelf", &fShelfWindow);
	ASSERT_TRUE(ShelfDrawn());
	// And vistrel's eyes have drawn: its panel's strip right of them is
	// black.
	ASSERT_TRUE(eventually([&] { return Pixel(kVistrelLeft + 200, kVistrelTop + 50) == 0; },
		kBound));
	snooze(200000);
	std::vector<uint32_t> shelfBefore;
	ASSERT_TRUE(ScreenCapture::Read(Server(), kShelfLeft, kShelfTop, 400, 300, &shelfBefore));
	DragPanelTo(1000, 800);
	snooze(500000);
	std::vector<uint32_t> shelfAfter;
	ASSERT_TRUE(ScreenCapture::Read(Server(), kShelfLeft, kShelfTop, 400, 300, &shelfAfter));
	EXPECT_EQ(shelfAfter, shelfBefore);
	// vistrel's panel is where it was, and can still be dragged.
	EXPECT_EQ(Pixel(kVistrelLeft + 200, kVistrelTop + 50), 0u);
	DragPanelTo(kDropX, kDropY);
	EXPECT_TRUE(eventually([&] { return PanelInShelf(); }, kBound)) << fShelf->Output();
	Close(fShelf, fShelfWindow);
	Close(fVistrel, fVistrelWindow);
}

TEST_F(ShelfX11Test, TheShelfIsAProgramOfItsOwnWithTheEyeAsItsIcon)
{
	Start(&fVistrel, VISTREL_PATH, "Vistrel", &fVistrelWindow);
	Start(&fShelf, SHELF_PATH, "Replicant Shelf", &fShelfWindow);
	WindowProperties shelf, vistrel;
	ASSERT_TRUE(XTools::Properties(Server(), fShelfWindow, &shelf));
	ASSERT_TRUE(XTools::Properties(Server(), fVistrelWindow, &vistrel));
	// Task bars group windows by class: the shelf is not Vistrel.
	EXPECT_EQ(shelf.instance, "replicant-shelf");
	EXPECT_EQ(shelf.className, "ReplicantShelf");
	EXPECT_EQ(vistrel.className, "Vistrel");
	EXPECT_EQ(shelf.pid, (long)fShelf->Pid());
	EXPECT_FALSE(shelf.clientMachine.empty());
	// The same eye, in the same four sizes, as Vistrel's.
	std::vector<IconImage> icons = XTools::Icons(shelf.icon);
	ASSERT_EQ(icons.size(), 4u);
	EXPECT_EQ(icons[0].width, 16);
	EXPECT_EQ(icons[3].width, 128);
	EXPECT_EQ(shelf.icon, vistrel.icon);
	Close(fShelf, fShelfWindow);
	Close(fVistrel, fVistrelWindow);
}

// The X server ends under vistrel and the shelf, with a panel dragged into
// the shelf: both end within the bound with status 1 and one line on
// standard error naming the display, vistrel having saved its frame and
// the shelf keeping its replicant; under a new server the shelf shows the
// panel again and vistrel opens where it was.
TEST_F(ShelfX11Test, TheServerEndingEndsBothWithStatus1AndEachKeepsWhatItSaves)
{
	Start(&fVistrel, VISTREL_PATH, "Vistrel", &fVistrelWindow);
	Start(&fShelf, SHELF_PATH, "Replicant Shelf", &fShelfWindow);
	ASSERT_TRUE(ShelfDrawn());
	DragPanelTo(kDropX, kDropY);
	ASSERT_TRUE(eventually([&] { return PanelInShelf(); }, kBound)) << fShelf->Output();
	std::string display = Server().Name();
	Server().Stop();

	ChildResult vistrel = fVistrel->Wait(kBoundMs);
	ChildResult shelf = fShelf->Wait(kBoundMs);
	ASSERT_FALSE(vistrel.timedOut) << "vistrel did not end";
	ASSERT_FALSE(shelf.timedOut) << "the shelf did not end";
	EXPECT_EQ(vistrel.exitCode, 1);
	EXPECT_EQ(shelf.exitCode, 1);
	const std::string line = ": the connection to display \"" + display + "\" was lost; quitting\n";
	EXPECT_EQ(vistrel.err, "vistrel" + line);
	EXPECT_EQ(shelf.err, "replicant-shelf" + line);
	EXPECT_EQ(vistrel.out, "");
	EXPECT_EQ(shelf.out, "");
	// vistrel's frame, in its settings set.
	BMessage settings;
	const void* frame = nullptr;
	ssize_t size = 0;
	ASSERT_TRUE(fHome.ReadSet("x-vnd.quarnel-Vistrel", "settings", &settings));
	ASSERT_EQ(settings.FindData("Vistrel", B_RECT_TYPE, &frame, &size), B_OK);
	ASSERT_EQ(size, (ssize_t)sizeof(BRect));
	EXPECT_EQ(*static_cast<const BRect*>(frame),
		BRect(kVistrelLeft, kVistrelTop, kVistrelLeft + 205, kVistrelTop + 106));
	{
		ShelfStore store;
		ASSERT_EQ(store.Open(), B_OK);
		EXPECT_EQ(store.Entries().size(), 1u);
	}

	std::string error;
	ASSERT_TRUE(Server().Start(&error)) << error;
	Start(&fShelf, SHELF_PATH, "Replicant Shelf", &fShelfWindow);
	EXPECT_TRUE(eventually([&] { return PanelInShelf(); }, kBound)) << fShelf->Output();
	EXPECT_TRUE(EyesFollowThePointer());
	Start(&fVistrel, VISTREL_PATH, "Vistrel", &fVistrelWindow);
	WindowGeometry geometry;
	ASSERT_TRUE(XTools::Geometry(Server(), fVistrelWindow, &geometry));
	EXPECT_EQ(geometry.x, kVistrelLeft);
	EXPECT_EQ(geometry.y, kVistrelTop);
	Close(fShelf, fShelfWindow);
	Close(fVistrel, fVistrelWindow);
}

// A shelf that someone else resizes (xdotool, as a window manager's frame
// does; i3 tiles it to its screen as it maps it): the shelf's view fills
// the window, its help text keeps to its bottom, a panel dropped at its
// lower right lands under the outline, and the next start opens with the
// same size and place, the panel where it was dropped.
class ShelfResizeTest : public ShelfX11Test,
						public testing::WithParamInterface<const char*> {};

TEST_P(ShelfResizeTest, AResizedShelfFillsItsWindowTakesDropsUnderTheOutlineAndOpensAsItWasLeft)
{
	const std::string manager = GetParam();
	if (manager != "none" && !StartedWindowManager(manager))
		return;
	Start(&fVistrel, VISTREL_PATH, "Vistrel", &fVistrelWindow);
	Start(&fShelf, SHELF_PATH, "Replicant Shelf", &fShelfWindow);
	if (manager != "i3") {
		ASSERT_EQ(XTools::Run(Server(),
					  {"xdotool", "windowsize", std::to_string(fShelfWindow), "900", "650"})
					  .exitCode,
			0);
	}
	WindowGeometry shelf;
	ASSERT_TRUE(eventually(
		[&] {
			return XTools::Geometry(Server(), fShelfWindow, &shelf) && shelf.width > 800
				&& shelf.height > 600
				&& Pixel(ScreenRight(shelf) - 2, shelf.y + shelf.height - 80) == kShelfColor;
		},
		kBound))
		<< shelf.width << " × " << shelf.height;
	// The help text along the bottom of what the user sees, not where the
	// bottom of the shelf's first size was.
	const int right = shelf.x + 400;
	EXPECT_TRUE(eventually(
		[&] { return RowHasText(shelf.y + shelf.height - 12, shelf.x, right); }, kBound));
	for (int y = shelf.y + 240; y < shelf.y + 300; y++)
		ASSERT_FALSE(RowHasText(y, shelf.x, right)) << "row " << y - shelf.y;

	const int dropX = ScreenRight(shelf) - 60;
	const int dropY = shelf.y + shelf.height - 100;
	DragPanelTo(dropX, dropY);
	const int left = dropX - kGrabX, top = dropY - kGrabY;
	ASSERT_TRUE(eventually([&] { return PanelInShelf(left, top); }, kBound)) << fShelf->Output();
	if (const char* dir = getenv("VISTREL_SCREENSHOT_DIR")) {
		ScreenCapture::SavePng(Server(), std::string(dir) + "/shelf-resized-" + manager + ".png",
			0, 0, XvfbServer::kWidth, XvfbServer::kHeight);
	}

	Close(fShelf, fShelfWindow);
	std::unique_ptr<ChildProcess> again;
	Start(&again, SHELF_PATH, "Replicant Shelf", &fShelfWindow);
	WindowGeometry reopened;
	EXPECT_TRUE(eventually(
		[&] {
			return XTools::Geometry(Server(), fShelfWindow, &reopened) && reopened.x == shelf.x
				&& reopened.y == shelf.y && reopened.width == shelf.width
				&& reopened.height == shelf.height;
		},
		kBound))
		<< reopened.x << ", " << reopened.y << " " << reopened.width << " × " << reopened.height;
	EXPECT_TRUE(eventually([&] { return PanelInShelf(left, top); }, kBound)) << again->Output();
	EXPECT_TRUE(again->Output().empty()) << again->Output();
	Close(again, fShelfWindow);
	Close(fVistrel, fVistrelWindow);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ShelfResizeTest, testing::Values("none", "openbox", "i3"),
	[](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
