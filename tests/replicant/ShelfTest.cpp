// The replicant shelf in process on the headless display, with the
// program's real image found through a registry of the test's own and the
// shelf's store under a settings directory of the test's own: dropped
// panels run where they were dropped and are kept; what cannot be built is
// reported and kept; a right-click on a handle removes its replicant; a
// drag by the handle within the shelf moves it.
#include "HeadlessAppTest.h"
#include "HeadlessDisplay.h"
#include "HeadlessDrag.h"
#include "ImageRegistry.h"
#include "Message.h"
#include "ShelfStore.h"
#include "ShelfWindow.h"
#include "View.h"

#include "Eventually.h"
#include "PanelArchive.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr bigtime_t kBound = 5000000;
constexpr BRect kShelfFrame(400, 100, 799, 399);
// Where a user grabs a panel: on its dragger, in the bottom-right corner.
constexpr BPoint kGrab(201, 102);

class ShelfTest : public HeadlessAppTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fHome.IsValid());
		fHome.Use();
		ASSERT_EQ(ImageRegistry::Register(kVistrelSignature, VISTREL_IMAGE_PATH), B_OK);
		HeadlessAppTest::SetUp();
	}

	// Opens the shelf on a store read anew from its file.
	void OpenShelf()
	{
		fStore = std::make_unique<ShelfStore>();
		ASSERT_EQ(fStore->Open(), B_OK);
		fShelf = new ShelfWindow(kShelfFrame, fStore.get());
		fShelf->Show();
		ASSERT_TRUE(HeadlessDisplay::WaitForWindow(ShelfWindow::kTitle, kBound));
	}

	// Closes the shelf's window (not the application) and its store.
	void CloseShelf()
	{
		ASSERT_TRUE(fShelf->Lock());
		fShelf->Quit();
		fShelf = nullptr;
		ASSERT_TRUE(eventually([] { return HeadlessDisplay::Windows().empty(); }, kBound));
		fStore.reset();
	}

	// A drop on the shelf as a drag from another program brings it.
	void Drop(const BMessage& archive, BPoint screenWhere, BPoint offset = kGrab)
	{
		BMessage dropped(archive);
		dropped.SetDropped(screenWhere, offset);
		ASSERT_EQ(fShelf->PostMessage(&dropped), B_OK);
	}

	int32 Replicants()
	{
		if (!fShelf->Lock())
			return -1;
		int32 count = fShelf->CountReplicants();
		fShelf->Unlock();
		return count;
	}

	bool WaitForReplicants(int32 count)
	{
		return eventually([&] { return Replicants() == count; }, kBound);
	}

	// The replicant's frame in the shelf, and its child count.
	BRect ReplicantFrame(int32 index, int32* children = nullptr)
	{
		BRect frame;
		if (!fShelf->Lock())
			return frame;
		if (BView* view = fShelf->ReplicantAt(index)) {
			frame = view->Frame();
			if (children != nullptr)
				*children = view->CountChildren();
		}
		fShelf->Unlock();
		return frame;
	}

	std::vector<uint32> Pixels(BRect rect)
	{
		std::vector<uint32> pixels;
		HeadlessDisplay::ReadWindow(fShelf, rect, &pixels);
		return pixels;
	}

	// Two panels, of two eyes and of one, each grabbed by its dragger.
	void DropTwoPanels()
	{
		Drop(panel_archive(2), BPoint(400 + 250, 100 + 150));
		Drop(panel_archive(1), BPoint(400 + 390, 100 + 290));
		ASSERT_TRUE(WaitForReplicants(2));
	}

	TemporaryHome fHome;
	std::unique_ptr<ShelfStore> fStore;
	ShelfWindow* fShelf = nullptr;
};

TEST_F(ShelfTest, ADroppedPanelRunsWhereItWasDroppedAndIsKept)
{
	OpenShelf();
	Drop(panel_archive(2), BPoint(400 + 300, 100 + 200));
	ASSERT_TRUE(WaitForReplicants(1));
	int32 children = 0;
	// The grab point lands under the release point.
	EXPECT_EQ(ReplicantFrame(0, &children), BRect(99, 98, 304, 204));
	EXPECT_EQ(children, 3);

	// It runs: its eyes turn to the pointer.
	BRect eyes(99, 98, 297, 197);
	HeadlessDisplay::SetPointer(BPoint(0, 600));
	snooze(300000);
	std::vector<uint32> left = Pixels(eyes);
	HeadlessDisplay::SetPointer(BPoint(1279, 0));
	EXPECT_TRUE(eventually([&] { return Pixels(eyes) != left; }, kBound));

	std::vector<ShelfStore::Entry> entries = fStore->Entries();
	ASSERT_EQ(entries.size(), 1u);
	EXPECT_EQ(entries[0].name, "replicant 1");
	BMessage stored;
	ASSERT_EQ(stored.Unflatten(entries[0].archive.data(), (ssize_t)entries[0].archive.size()),
		B_OK);
	BRect frame;
	int32 eyeCount = 0;
	EXPECT_EQ(stored.FindRect("_frame", &frame), B_OK);
	EXPECT_EQ(frame, BRect(99, 98, 304, 204));
	EXPECT_EQ(stored.FindInt32("eyeNum", &eyeCount), B_OK);
	EXPECT_EQ(eyeCount, 2);
}

TEST_F(ShelfTest, TheReplicantsAreBackWhenTheShelfOpensAgain)
{
	OpenShelf();
	DropTwoPanels();
	BRect first = ReplicantFrame(0);
	BRect second = ReplicantFrame(1);
	CloseShelf();

	OpenShelf();
	ASSERT_EQ(Replicants(), 2);
	int32 children = 0;
	EXPECT_EQ(ReplicantFrame(0, &children), first);
	EXPECT_EQ(children, 3);
	EXPECT_EQ(ReplicantFrame(1, &children), second);
	EXPECT_EQ(children, 2);
}

TEST_F(ShelfTest, AnArchiveThatCannotBeBuiltIsReportedKeptAndTheOthersRun)
{
	{
		ShelfStore store;
		ASSERT_EQ(store.Open(), B_OK);
		std::string name;
		std::vector<char> good = flat_form(panel_archive(2));
		std::vector<char> unknown = flat_form(panel_archive(2, kPanelFrame, "application/x-vnd.test-unknown"));
		std::string garbage = "not a message at all";
		ASSERT_EQ(store.Add(unknown.data(), unknown.size(), &name), B_OK);
		ASSERT_EQ(store.Add(garbage.data(), garbage.size(), &name), B_OK);
		ASSERT_EQ(store.Add(good.data(), good.size(), &name), B_OK);
	}
	testing::internal::CaptureStdout();
	OpenShelf();
	std::string output = testing::internal::GetCapturedStdout();
	EXPECT_EQ(Replicants(), 1);
	EXPECT_NE(output.find("Replicant Shelf: cannot show replicant \"replicant 1\": cannot load "
		"the image for signature application/x-vnd.test-unknown: no image is registered"),
		std::string::npos) << output;
	EXPECT_NE(output.find("Replicant Shelf: cannot show replicant \"replicant 2\": its archive "
		"cannot be read"), std::string::npos) << output;
	EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;

	// A change saves the set; the two that could not be built stay in it
	// as they were.
	Drop(panel_archive(1), BPoint(400 + 300, 100 + 250));
	ASSERT_TRUE(WaitForReplicants(2));
	CloseShelf();
	ShelfStore store;
	ASSERT_EQ(store.Open(), B_OK);
	std::vector<ShelfStore::Entry> entries = store.Entries();
	ASSERT_EQ(entries.size(), 4u);
	EXPECT_EQ(entries[0].archive, flat_form(panel_archive(2, kPanelFrame, "application/x-vnd.test-unknown")));
	EXPECT_EQ(std::string(entries[1].archive.begin(), entries[1].archive.end()),
		"not a message at all");
	EXPECT_EQ(entries[3].name, "replicant 4");
}

TEST_F(ShelfTest, ADropThatCannotBeBuiltIsReportedAndTheShelfRunsOn)
{
	OpenShelf();
	testing::internal::CaptureStdout();
	BMessage notAPanel = panel_archive(2, kPanelFrame, "application/x-vnd.test-unknown");
	Drop(notAPanel, BPoint(600, 200));
	BMessage other = panel_archive(2);
	other.RemoveName("class");
	other.AddString("class", "NoSuchClass");
	Drop(other, BPoint(600, 200));
	// A frame that no view can hold, and one that a view can but a shelf
	// cannot.
	BMessage hugeFrame = panel_archive(2);
	hugeFrame.RemoveName("_frame");
	hugeFrame.AddRect("_frame", BRect(0, 0, 1e9f, 10));
	Drop(hugeFrame, BPoint(600, 200));
	BMessage wideFrame = panel_archive(2);
	wideFrame.RemoveName("_frame");
	wideFrame.AddRect("_frame", BRect(0, 0, 1e5f, 10));
	Drop(wideFrame, BPoint(600, 200));
	Drop(panel_archive(2), BPoint(600, 250));
	ASSERT_TRUE(WaitForReplicants(1));
	std::string output = testing::internal::GetCapturedStdout();
	EXPECT_NE(output.find("cannot show the dropped replicant: cannot load the image for "
		"signature application/x-vnd.test-unknown"), std::string::npos) << output;
	EXPECT_NE(output.find("no class named NoSuchClass"), std::string::npos) << output;
	EXPECT_NE(output.find("the archive is refused: a view's frame is out of range"),
		std::string::npos) << output;
	EXPECT_NE(output.find("its frame is not one a shelf can hold"), std::string::npos) << output;
	EXPECT_EQ(fStore->Entries().size(), 1u);
}

TEST_F(ShelfTest, ARightClickOnAReplicantsHandleRemovesItForGood)
{
	OpenShelf();
	DropTwoPanels();
	BRect first = ReplicantFrame(0);
	BPoint handle(400 + first.right - 2, 100 + first.bottom - 2);
	ASSERT_EQ(HeadlessDisplay::MouseDown(handle, B_SECONDARY_MOUSE_BUTTON), B_OK);
	ASSERT_EQ(HeadlessDisplay::MouseUp(handle), B_OK);
	ASSERT_TRUE(WaitForReplicants(1));
	EXPECT_FALSE(HeadlessDrag::IsActive());
	std::vector<ShelfStore::Entry> entries = fStore->Entries();
	ASSERT_EQ(entries.size(), 1u);
	EXPECT_EQ(entries[0].name, "replicant 2");
	// The shelf's own background shows where the panel was.
	EXPECT_EQ(HeadlessDisplay::WindowPixel(fShelf, (int32)first.left + 10,
		(int32)first.top + 10), 0xc8ccd2u);

	CloseShelf();
	OpenShelf();
	EXPECT_EQ(Replicants(), 1);
}

TEST_F(ShelfTest, DraggingAReplicantByItsHandleWithinTheShelfMovesIt)
{
	OpenShelf();
	Drop(panel_archive(2), BPoint(400 + 250, 100 + 150));
	ASSERT_TRUE(WaitForReplicants(1));
	BRect before = ReplicantFrame(0);
	BPoint handle(400 + before.left + kGrab.x, 100 + before.top + kGrab.y);
	ASSERT_EQ(HeadlessDisplay::MouseDown(handle), B_OK);
	ASSERT_TRUE(HeadlessDrag::WaitForStart(kBound));
	ASSERT_EQ(HeadlessDisplay::MouseUp(handle + BPoint(40, 30)), B_OK);
	ASSERT_TRUE(eventually([&] { return ReplicantFrame(0) != before; }, kBound));
	EXPECT_EQ(Replicants(), 1);
	BRect after = before;
	after.OffsetBy(40, 30);
	EXPECT_EQ(ReplicantFrame(0), after);
	std::vector<ShelfStore::Entry> entries = fStore->Entries();
	ASSERT_EQ(entries.size(), 1u);
	BMessage stored;
	ASSERT_EQ(stored.Unflatten(entries[0].archive.data(), (ssize_t)entries[0].archive.size()),
		B_OK);
	BRect frame;
	EXPECT_EQ(stored.FindRect("_frame", &frame), B_OK);
	EXPECT_EQ(frame, after);
}

TEST_F(ShelfTest, APanelDroppedPartlyOutsideIsKeptInside)
{
	OpenShelf();
	Drop(panel_archive(2), BPoint(400 + 5, 100 + 5));
	Drop(panel_archive(2), BPoint(1200, 900), BPoint(0, 0));
	ASSERT_TRUE(WaitForReplicants(2));
	EXPECT_EQ(ReplicantFrame(0).LeftTop(), BPoint(0, 0));
	EXPECT_EQ(ReplicantFrame(1).LeftTop(), BPoint(399 - 205, 299 - 106));
}

} // namespace
