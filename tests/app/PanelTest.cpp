// The eye panel: its grid, its dragger, its archive and its one command.
#include "Alert.h"
#include "ArchiveChecks.h"
#include "Dragger.h"
#include "Eventually.h"
#include "EyeView.h"
#include "HeadlessAppTest.h"
#include "HeadlessDisplay.h"
#include "Message.h"
#include "TMy3d.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// In microseconds, so 5 seconds.
constexpr bigtime_t kBound = 5000000;
constexpr rgb_color kBlack = {0, 0, 0, 255};

// One row of the table: the eye count, the panel's frame, and the expected left top corner of each
// eye in child order. The frames follow from the pitch: two columns and one row give 2 * 99 + 7 =
// 205 by 99 + 7 = 106, where the extra 7 leaves room for the dragger.
struct GridCase {
	int32 eyes;
	BRect panel;
	std::vector<BPoint> corners;
};

// The corners of the eyes, row by row, for 0 to 5 eyes.
const GridCase kGrids[] = {
	{0, BRect(0, 0, 205, 106), {}},
	{1, BRect(0, 0, 106, 106), {BPoint(0, 0)}},
	{2, BRect(0, 0, 205, 106), {BPoint(0, 0), BPoint(99, 0)}},
	{3, BRect(0, 0, 106, 304), {BPoint(0, 0), BPoint(0, 99), BPoint(0, 198)}},
	{4, BRect(0, 0, 205, 205), {BPoint(0, 0), BPoint(99, 0), BPoint(0, 99), BPoint(99, 99)}},
	{5, BRect(0, 0, 205, 304),
		{BPoint(0, 0), BPoint(99, 0), BPoint(0, 99), BPoint(99, 99), BPoint(0, 198)}},
};

class PanelGrid : public testing::TestWithParam<GridCase> {};

TEST_P(PanelGrid, PlacesTheEyesAtAPitchOf99WithTheDraggerLastInTheCorner)
{
	const GridCase& grid = GetParam();
	EyeView panel(grid.panel, grid.eyes);
	EXPECT_EQ(panel.EyeCount(), grid.eyes);
	// The dragger is the one extra child. This has to stop the test on a mismatch, because the
	// loop below indexes the children by the table's corners.
	ASSERT_EQ(panel.CountChildren(), (int32)grid.corners.size() + 1);
	for (size_t i = 0; i < grid.corners.size(); i++) {
		TMy3d* eye = dynamic_cast<TMy3d*>(panel.ChildAt((int32)i));
		ASSERT_NE(eye, nullptr) << i;
		BPoint corner = grid.corners[i];
		// A BRect includes both its edges, so a frame 99 wide covers 100 pixels, which is why
		// SizeX and SizeY are 100. Neighbours share one line of pixels: the first eye spans 0 to
		// 99 and the second 99 to 198.
		EXPECT_EQ(eye->Frame(), BRect(corner.x, corner.y, corner.x + 99, corner.y + 99)) << i;
		EXPECT_EQ(eye->ResizingMode(), (uint32)B_FOLLOW_ALL_SIDES);
		EXPECT_EQ(eye->SizeX(), 100);
		EXPECT_EQ(eye->SizeY(), 100);
		// Only the first eye reads the pointer.
		EXPECT_EQ(eye->IsMainView(), i == 0) << i;
	}
	BDragger* dragger = dynamic_cast<BDragger*>(panel.ChildAt(panel.CountChildren() - 1));
	ASSERT_NE(dragger, nullptr);
	EXPECT_EQ(dragger, panel.Dragger());
	EXPECT_EQ(dragger->Target(), &panel);
	// For two eyes this is (198, 99, 205, 106), which touches the second eye's frame only at its
	// corner pixel (198, 99).
	EXPECT_EQ(dragger->Frame(),
		BRect(grid.panel.right - 7, grid.panel.bottom - 7, grid.panel.right, grid.panel.bottom));
	EXPECT_EQ(dragger->ResizingMode(), (uint32)B_FOLLOW_NONE);
	EXPECT_EQ(dragger->Flags(), (uint32)B_WILL_DRAW);
	EXPECT_EQ(dragger->LowColor(), kBlack);
	EXPECT_EQ(panel.ViewColor(), kBlack);
	EXPECT_STREQ(panel.Name(), "Vistrel");
	EXPECT_EQ(panel.Flags(), (uint32)(B_WILL_DRAW | B_FRAME_EVENTS));
	EXPECT_EQ(panel.ResizingMode(), (uint32)B_FOLLOW_NONE);
}

INSTANTIATE_TEST_SUITE_P(Counts, PanelGrid, testing::ValuesIn(kGrids));

TEST(Panel, ANegativeCountBuildsOnlyTheDragger)
{
	EyeView panel(BRect(0, 0, 205, 106), -3);
	ASSERT_EQ(panel.CountChildren(), 1);
	// With no eyes before it, the dragger is both the first child and the last.
	EXPECT_EQ(panel.ChildAt(0), panel.Dragger());
}

TEST(Panel, TheArchiveHoldsTheCountAndNeverTheChildren)
{
	EyeView panel(BRect(0, 0, 205, 106), 2);
	// A deep archive of a view normally stores its children under "_views". The panel has to leave
	// them out in both modes, since its constructor builds the eyes and the dragger from the count
	// alone.
	for (bool deep : {false, true}) {
		BMessage archive;
		ASSERT_EQ(panel.Archive(&archive, deep), B_OK);
		int32 count = 0;
		ASSERT_EQ(archive.FindInt32("eyeNum", &count), B_OK);
		EXPECT_EQ(count, 2);
		EXPECT_TRUE(validate_instantiation(&archive, "EyeView"));
		const char* addOn = nullptr;
		ASSERT_EQ(archive.FindString("add_on", &addOn), B_OK);
		EXPECT_STREQ(addOn, "application/x-vnd.quarnel-Vistrel");
		type_code type;
		EXPECT_EQ(archive.GetInfo("_views", &type), B_NAME_NOT_FOUND) << "deep " << deep;
	}
	EXPECT_EQ(panel.Archive(nullptr, true), B_BAD_VALUE);
}

TEST(Panel, InstantiateRebuildsFreshEyesOnlyFromAPanelsArchive)
{
	EyeView panel(BRect(0, 0, 205, 205), 4);
	BMessage archive;
	panel.Archive(&archive, true);

	// Instantiate hands back a new object that belongs to the caller, hence the delete below. The
	// source panel stays alive meanwhile, so the two can be compared.
	BArchivable* made = EyeView::Instantiate(&archive);
	EyeView* copy = dynamic_cast<EyeView*>(made);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->Frame(), BRect(0, 0, 205, 205));
	EXPECT_EQ(copy->EyeCount(), 4);
	// Four eyes and one dragger. Children restored from the archive on top of the newly built ones
	// would raise this number.
	EXPECT_EQ(copy->CountChildren(), 5);
	TMy3d* first = dynamic_cast<TMy3d*>(copy->ChildAt(0));
	ASSERT_NE(first, nullptr);
	EXPECT_TRUE(first->IsMainView());
	EXPECT_NE(first, panel.ChildAt(0));
	delete copy;

	expect_instantiation_only_from_its_archive<EyeView>(&archive, "TMy3d", "eyeNum");
}

TEST(Panel, AnArchiveWithoutACountGivesTwoEyesAndAHugeOneIsCapped)
{
	// When hasCount is false, count is not put in the archive and appears only in failure
	// messages. A stored 0 is a real count and gives no eyes, unlike a missing one, which gives
	// kDefaultEyes.
	struct {
		bool hasCount;
		int32 count;
		int32 eyes;
	} cases[] = {
		{false, 0, EyeView::kDefaultEyes},
		{true, 0, 0},
		{true, 3, 3},
		{true, 1000000, EyeView::kMaxEyes},
	};
	for (const auto& c : cases) {
		// Built by hand rather than by Archive, so that the count can be left out or set to a
		// value no panel here was made with.
		BMessage archive;
		archive.AddString("class", "EyeView");
		archive.AddRect("_frame", BRect(0, 0, 205, 106));
		if (c.hasCount)
			archive.AddInt32("eyeNum", c.count);
		EyeView* panel = dynamic_cast<EyeView*>(EyeView::Instantiate(&archive));
		ASSERT_NE(panel, nullptr);
		EXPECT_EQ(panel->EyeCount(), c.eyes) << c.count;
		EXPECT_EQ(panel->CountChildren(), c.eyes + 1) << c.count;
		delete panel;
	}
}

// A panel in a shown window of the headless display.
class PanelWindowTest : public HeadlessAppTest {
protected:
	// Shows a panel of the same frame whatever the number of eyes, and keeps its window in fWindow
	// for the test to post to. The window owns the panel once it is added, so tests must not
	// delete it. The wait is an EXPECT because an ASSERT cannot be used in a function that returns
	// a value.
	EyeView* ShowPanel(int32 eyes)
	{
		BWindow* window = new BWindow(BRect(100, 100, 305, 206), "Panel", B_TITLED_WINDOW,
			B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK | B_NOT_ZOOMABLE);
		EyeView* panel = new EyeView(BRect(0, 0, 205, 106), eyes);
		window->AddChild(panel);
		window->Show();
		EXPECT_TRUE(HeadlessDisplay::WaitForWindow("Panel", kBound));
		fWindow = window;
		return panel;
	}

	BWindow* fWindow = nullptr;
};

TEST_F(PanelWindowTest, APanelWithoutEyesStillOpensTheAboutBox)
{
	EyeView* panel = ShowPanel(0);
	BMessage about(B_ABOUT_REQUESTED);
	// Posting names the panel as the handler, so the message is handled on the window's own
	// thread, and the test has to wait for the alert.
	ASSERT_EQ(fWindow->PostMessage(&about, panel), B_OK);
	HeadlessDisplay::AlertInfo info;
	ASSERT_TRUE(HeadlessDisplay::WaitForAlert(kBound, &info));
	EXPECT_EQ(info.title, "");
	// Searching backwards from position 0 can match only at the very start, so this checks that
	// the text begins with the program's name on a line of its own.
	EXPECT_EQ(info.text.rfind("Vistrel\n", 0), 0u);
	EXPECT_EQ(info.buttons, std::vector<std::string>{"Okay"});
	EXPECT_EQ(HeadlessDisplay::PressAlertButton(info.alert, 0), B_OK);
	// The alert closes on another thread, so the test waits until it is gone before it ends.
	EXPECT_TRUE(eventually([] { return HeadlessDisplay::Alerts().empty(); }));
}

TEST_F(PanelWindowTest, OtherMessagesToThePanelDoNothing)
{
	EyeView* panel = ShowPanel(2);
	// The casts give the list a single element type, which the loop needs to deduce it. The quit
	// request goes to the panel and not to the window, so it must not close anything.
	for (uint32 what : {(uint32)B_QUIT_REQUESTED, (uint32)0x7a7a7a7a, (uint32)B_MOUSE_DOWN}) {
		BMessage message(what);
		ASSERT_EQ(fWindow->PostMessage(&message, panel), B_OK);
	}
	// Handled in order: an about request after them is the first thing the
	// panel shows, and the window and the application are still there.
	BMessage about(B_ABOUT_REQUESTED);
	ASSERT_EQ(fWindow->PostMessage(&about, panel), B_OK);
	HeadlessDisplay::AlertInfo info;
	ASSERT_TRUE(HeadlessDisplay::WaitForAlert(kBound, &info));
	// An alert opened by one of the earlier messages would still be up and make this 2.
	EXPECT_EQ(HeadlessDisplay::Alerts().size(), 1u);
	bool listed = false;
	for (const HeadlessDisplay::WindowInfo& window : HeadlessDisplay::Windows())
		listed = listed || window.title == "Panel";
	EXPECT_TRUE(listed);
	EXPECT_FALSE(fRunner->HasEnded());
	HeadlessDisplay::PressAlertButton(info.alert, 0);
	EXPECT_TRUE(eventually([] { return HeadlessDisplay::Alerts().empty(); }));
}

}
