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

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr bigtime_t kBound = 5000000;
// A panel's most eyes, as vistrel's panel keeps an archive's count.
constexpr int32 EyeView_kMaxEyes = 256;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZED 1
#else
#define SANITIZED 0
#endif

// A thousand eye threads take minutes under ThreadSanitizer, which keeps a
// history for each; the shelf's budget is kept on its window's thread
// alone, and the instantiation budget on the building thread.
#if defined(__SANITIZE_THREAD__)
#define SKIP_A_THOUSAND_THREADS() \
	GTEST_SKIP() << "a thousand eye threads take minutes under ThreadSanitizer"
#else
#define SKIP_A_THOUSAND_THREADS() (void)0
#endif
constexpr BRect kShelfFrame(400, 100, 799, 399);
// Where a user grabs a panel: on its dragger, in the bottom-right corner.
constexpr BPoint kGrab(201, 102);

// A figure of /proc/self/status ("Threads", "VmRSS" in kB), or -1.
int64
process_status(const char* field)
{
	FILE* file = fopen("/proc/self/status", "r");
	if (file == nullptr)
		return -1;
	char line[256];
	int64 value = -1;
	size_t length = strlen(field);
	while (fgets(line, sizeof(line), file) != nullptr) {
		if (strncmp(line, field, length) == 0 && line[length] == ':') {
			value = strtoll(line + length + 1, nullptr, 10);
			break;
		}
	}
	fclose(file);
	return value;
}

// The most threads and the most resident memory that the process had while
// it lived, looked at every millisecond.
class PeakSampler {
public:
	PeakSampler()
		: fThread([this] {
			while (!fStop.load()) {
				Sample();
				snooze(1000);
			}
			Sample();
		})
	{
	}
	~PeakSampler() { Stop(); }

	void Stop()
	{
		fStop.store(true);
		if (fThread.joinable())
			fThread.join();
	}
	// Less the sampler's own thread.
	int64 Threads() const { return fThreads.load() - 1; }
	int64 ResidentKB() const { return fResident.load(); }

private:
	void Sample()
	{
		fThreads.store(std::max(fThreads.load(), process_status("Threads")));
		fResident.store(std::max(fResident.load(), process_status("VmRSS")));
	}

	std::atomic<bool> fStop{false};
	std::atomic<int64> fThreads{0};
	std::atomic<int64> fResident{0};
	std::thread fThread;
};

class ShelfTest : public HeadlessAppTest {
protected:
	void SetUp() override
	{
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

	// Another program's drag brought over the shelf and let go at the
	// point, with the archive's bytes.
	void DragIn(const std::vector<char>& bytes, BPoint screenWhere)
	{
		int32 drops = HeadlessDrag::CountDrops();
		ASSERT_EQ(HeadlessDrag::Start(bytes.data(), bytes.size(), kGrab,
					  screenWhere - BPoint(40, 40)),
			B_OK);
		ASSERT_EQ(HeadlessDisplay::MouseUp(screenWhere), B_OK);
		ASSERT_EQ(HeadlessDrag::CountDrops(), drops + 1);
	}

	int32 Eyes()
	{
		if (!fShelf->Lock())
			return -1;
		int32 eyes = fShelf->CountEyes();
		fShelf->Unlock();
		return eyes;
	}

	int32 Placeholders()
	{
		if (!fShelf->Lock())
			return -1;
		int32 count = 0;
		for (int32 i = 0; i < fShelf->CountReplicants(); i++)
			count += fShelf->IsPlaceholder(i) ? 1 : 0;
		fShelf->Unlock();
		return count;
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

// An entry that the shelf never wrote, whose number would overflow: it is
// reported once as the shelf opens, kept as it is and never shown, and the
// replicants dropped since take the numbers 1 and 2 and come back with the
// shelf.
TEST_F(ShelfTest, AnEntryWhoseNumberCannotBeReadIsKeptReportedOnceAndNeverTaken)
{
	const char hostile[] = "replicant 99999999999999999999";
	std::vector<char> panel = flat_form(panel_archive(2));
	{
		BMessage stored;
		ASSERT_EQ(stored.AddData(hostile, B_MESSAGE_TYPE, panel.data(), (ssize_t)panel.size()),
			B_OK);
		ASSERT_TRUE(fHome.WriteSet(ShelfStore::kApplicationName, ShelfStore::kSetName, stored));
	}
	const std::string report = std::string(ShelfWindow::kTitle) + ": the store's entry \""
		+ hostile + "\" has no number the shelf can read; it stays stored as it is, not shown, "
		+ "and its name is never taken\n";
	for (int start = 0; start < 2; start++) {
		SCOPED_TRACE(start);
		testing::internal::CaptureStdout();
		OpenShelf();
		if (start == 0)
			DropTwoPanels();
		EXPECT_TRUE(WaitForReplicants(2));
		CloseShelf();
		EXPECT_EQ(testing::internal::GetCapturedStdout(), report);

		BMessage stored;
		ASSERT_TRUE(fHome.ReadSet(ShelfStore::kApplicationName, ShelfStore::kSetName, &stored));
		const void* data = nullptr;
		ssize_t size = 0;
		ASSERT_EQ(stored.FindData(hostile, B_MESSAGE_TYPE, &data, &size), B_OK);
		EXPECT_EQ(std::vector<char>(static_cast<const char*>(data),
					  static_cast<const char*>(data) + size),
			panel);
		std::vector<std::string> names;
		ShelfStore store;
		ASSERT_EQ(store.Open(), B_OK);
		for (const ShelfStore::Entry& entry : store.Entries())
			names.push_back(entry.name);
		EXPECT_EQ(names, (std::vector<std::string>{"replicant 1", "replicant 2"}));
	}
}

// A dropped panel whose archive names 100,000 or a million classes before
// its own is refused whole at once: the shelf's window answers the next drop
// within the bound, and the eyes already running go on.
TEST_F(ShelfTest, ADroppedPanelNamingAMillionClassesIsRefusedWholeAndTheShelfAnswers)
{
	const std::vector<char> marker = flat_form(panel_archive(1));
	for (int32 count : {100000, 1000000}) {
		SCOPED_TRACE(count);
		std::vector<char> hostile = panel_naming_classes(count);
		testing::internal::CaptureStdout();
		OpenShelf();
		DragIn(marker, BPoint(400 + 250, 100 + 150));
		ASSERT_TRUE(WaitForReplicants(1));
		DragIn(hostile, BPoint(400 + 300, 100 + 200));
		DragIn(marker, BPoint(400 + 350, 100 + 250));
		EXPECT_TRUE(WaitForReplicants(2));
		EXPECT_EQ(fShelf->LockWithTimeout(kBound), B_OK);
		fShelf->Unlock();
		CloseShelf();
		EXPECT_EQ(testing::internal::GetCapturedStdout(),
			std::string(ShelfWindow::kTitle)
				+ ": cannot show the dropped replicant: the archive is refused: it names "
				+ std::to_string(count + 1) + " classes, more than the 64 an archive may name\n");
		ShelfStore store;
		ASSERT_EQ(store.Open(), B_OK);
		EXPECT_EQ(store.Entries().size(), 2u);
		for (const ShelfStore::Entry& entry : store.Entries())
			ASSERT_EQ(store.Remove(entry.name), B_OK);
	}
}

TEST_F(ShelfTest, AnArchiveThatCannotBeBuiltIsReportedKeptAndTheOthersRun)
{
	{
		ShelfStore store;
		ASSERT_EQ(store.Open(), B_OK);
		std::string name;
		std::vector<char> good = flat_form(panel_archive(2));
		std::vector<char> unknown = flat_form(panel_archive(2, kPanelFrame,
			"application/x-vnd.test-unknown"));
		std::string garbage = "not a message at all";
		ASSERT_EQ(store.Add(unknown.data(), unknown.size(), &name), B_OK);
		ASSERT_EQ(store.Add(garbage.data(), garbage.size(), &name), B_OK);
		ASSERT_EQ(store.Add(good.data(), good.size(), &name), B_OK);
	}
	testing::internal::CaptureStdout();
	OpenShelf();
	std::string output = testing::internal::GetCapturedStdout();
	EXPECT_EQ(Replicants(), 1);
	EXPECT_NE(
		output.find(
			"Replicant Shelf: cannot show replicant \"replicant 1\": cannot load "
			"the image for signature application/x-vnd.test-unknown: no image is registered"),
		std::string::npos)
		<< output;
	EXPECT_NE(output.find("Replicant Shelf: cannot show replicant \"replicant 2\": its archive "
						  "cannot be read"),
		std::string::npos)
		<< output;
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
	EXPECT_EQ(entries[0].archive,
		flat_form(panel_archive(2, kPanelFrame, "application/x-vnd.test-unknown")));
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
						  "signature application/x-vnd.test-unknown"),
		std::string::npos)
		<< output;
	EXPECT_NE(output.find("no class named NoSuchClass"), std::string::npos) << output;
	EXPECT_NE(output.find("the archive is refused: a view's frame is out of range"),
		std::string::npos)
		<< output;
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
	// The shelf's own background shows where the panel was, once the shelf
	// has drawn that part again.
	uint32 where = 0;
	EXPECT_TRUE(eventually(
		[&] {
			where = HeadlessDisplay::WindowPixel(fShelf, (int32)first.left + 10,
				(int32)first.top + 10);
			return where == 0xc8ccd2u;
		},
		kBound))
		<< std::hex << where;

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

TEST_F(ShelfTest, TheShelfRunsExactly1024EyesAndShowsTheNextReplicantAsAPlaceholder)
{
	SKIP_A_THOUSAND_THREADS();
	OpenShelf();
	testing::internal::CaptureStdout();
	// Counted before the drops: the shelf starts a dropped panel's eyes
	// while the next drop is on its way.
	int64 threads = process_status("Threads");
	for (int32 i = 0; i < 4; i++)
		Drop(panel_archive(256), BPoint(400 + 194 * (i % 2), 100 + 110 * (i / 2)) + kGrab);
	ASSERT_TRUE(WaitForReplicants(4));
	EXPECT_EQ(Eyes(), 1024);
	EXPECT_EQ(Placeholders(), 0);
	EXPECT_EQ(process_status("Threads"), threads + 1024);

	// One eye more does not fit: a placeholder of its frame, where it was
	// dropped, and its archive kept.
	Drop(panel_archive(1, BRect(0, 0, 98, 98)), BPoint(400 + 250, 100 + 190), BPoint(0, 0));
	ASSERT_TRUE(WaitForReplicants(5));
	std::string output = testing::internal::GetCapturedStdout();
	EXPECT_EQ(Eyes(), 1024);
	EXPECT_EQ(process_status("Threads"), threads + 1024);
	ASSERT_EQ(Placeholders(), 1);
	EXPECT_TRUE(fShelf->IsPlaceholder(4));
	BRect placeholder = ReplicantFrame(4);
	EXPECT_EQ(placeholder, BRect(250, 190, 348, 288));
	int32 children = -1;
	ReplicantFrame(4, &children);
	EXPECT_EQ(children, 0);
	// Once the shelf has drawn it: it lies below the replicants that run,
	// so where it meets the last panel, the panel shows.
	uint32 where = 0;
	EXPECT_TRUE(eventually(
		[&] {
			where = HeadlessDisplay::WindowPixel(fShelf, 340, 280);
			return where == 0x969aa0u;
		},
		kBound))
		<< std::hex << where;
	EXPECT_TRUE(eventually(
		[&] {
			where = HeadlessDisplay::WindowPixel(fShelf, 300, 200);
			return where != 0x969aa0u;
		},
		kBound))
		<< std::hex << where;
	EXPECT_EQ(output,
		"Replicant Shelf: not starting the dropped replicant: it would run more "
		"eyes than the 0 left of the shelf's 1024; it waits as a placeholder, kept in the "
		"store\n");
	std::vector<ShelfStore::Entry> entries = fStore->Entries();
	ASSERT_EQ(entries.size(), 5u);
	BMessage kept;
	ASSERT_EQ(kept.Unflatten(entries[4].archive.data(), (ssize_t)entries[4].archive.size()), B_OK);
	int32 eyeCount = 0;
	BRect frame;
	EXPECT_EQ(kept.FindInt32("eyeNum", &eyeCount), B_OK);
	EXPECT_EQ(eyeCount, 1);
	EXPECT_EQ(kept.FindRect("_frame", &frame), B_OK);
	EXPECT_EQ(frame, placeholder);

	// Room made: it runs at the next start, where it was left. The last
	// panel's handle is the one no other covers.
	BRect last = ReplicantFrame(3);
	BPoint handle(400 + last.right - 2, 100 + last.bottom - 2);
	ASSERT_EQ(HeadlessDisplay::MouseDown(handle, B_SECONDARY_MOUSE_BUTTON), B_OK);
	ASSERT_EQ(HeadlessDisplay::MouseUp(handle), B_OK);
	ASSERT_TRUE(WaitForReplicants(4));
	EXPECT_EQ(Eyes(), 768);
	EXPECT_EQ(Placeholders(), 1);
	CloseShelf();
	OpenShelf();
	EXPECT_EQ(Replicants(), 4);
	EXPECT_EQ(Eyes(), 769);
	EXPECT_EQ(Placeholders(), 0);
	EXPECT_EQ(ReplicantFrame(3, &children), placeholder);
	EXPECT_EQ(children, 2);
}

// Archives that another X client could drop to exhaust the shelf.
BMessage
eye_archive(BRect frame = BRect(0, 0, 99, 99))
{
	BMessage archive;
	archive.AddString("_name", "Vistrel");
	archive.AddRect("_frame", frame);
	archive.AddString("class", "TMy3d");
	archive.AddString("add_on", kVistrelSignature);
	archive.AddInt32("size_x", 100);
	archive.AddInt32("size_y", 100);
	archive.AddRect("bounds", BRect(0, 0, 99, 99));
	return archive;
}

std::vector<char>
forty_panels_of_256_eyes()
{
	BMessage archive = panel_archive(256);
	BMessage child = panel_archive(256);
	for (int32 i = 0; i < 40; i++)
		archive.AddMessage(B_ARCHIVE_CHILDREN_FIELD, &child);
	return flat_form(archive);
}

std::vector<char>
eyes_nested_2000_deep()
{
	BMessage archive = eye_archive();
	for (int32 i = 0; i < 2000; i++) {
		BMessage parent = eye_archive();
		parent.AddMessage(B_ARCHIVE_CHILDREN_FIELD, &archive);
		archive = parent;
	}
	return flat_form(archive);
}

std::vector<char>
panel_of_a_billion_eyes()
{
	return flat_form(panel_archive(1000000000));
}

std::vector<char>
eye_far_to_the_left()
{
	return flat_form(eye_archive(BRect(-2.66e36f, 0, 99, 99)));
}

constexpr const char* kFifoSignature = "application/x-vnd.test-fifo";

// Of a class that no image loaded yet holds, so that the registry is asked.
std::vector<char>
panel_whose_entry_is_a_fifo()
{
	BMessage archive = panel_archive(2, kPanelFrame, kFifoSignature);
	archive.RemoveName("class");
	archive.AddString("class", "FifoPanel");
	return flat_form(archive);
}

struct HostileCase {
	const char* what;
	std::vector<char> (*make)();
	int32 drops;
	// What runs of it, and what waits as placeholders.
	int32 running;
	int32 placeholders;
	const char* report;
};

TEST_F(ShelfTest, HostileArchivesDroppedOrRestoredLeaveTheShelfBoundedAndAnswering)
{
	SKIP_A_THOUSAND_THREADS();
	std::string fifoEntry;
	ASSERT_EQ(ImageRegistry::EntryName(kFifoSignature, &fifoEntry), B_OK);
	ASSERT_EQ(mkfifo((fHome.UserRegistry() + "/" + fifoEntry).c_str(), 0600), 0);
	const HostileCase cases[] = {
		{"a 12 KB panel of 40 panels of 256 eyes", forty_panels_of_256_eyes, 1, 0, 0,
			"it would build more than 1024 views"},
		{"eyes nested 2000 deep", eyes_nested_2000_deep, 1, 0, 0,
			"its child views nest more than 16 deep"},
		{"20 panels asking for 10^9 eyes each", panel_of_a_billion_eyes, 20, 4, 16,
			"it would run more eyes than the 0 left of the shelf's 1024"},
		{"an eye whose frame's left edge is -2.66e36", eye_far_to_the_left, 1, 0, 0,
			"a view's frame is out of range"},
		{"a panel whose registry entry is a FIFO", panel_whose_entry_is_a_fifo, 1, 0, 0,
			"is not a regular file"},
	};
	// The shelf's own threads and memory, with nothing on it.
	OpenShelf();
	int64 baseThreads = process_status("Threads");
	CloseShelf();
	const std::vector<char> marker = flat_form(panel_archive(0));
	for (const HostileCase& c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<char> hostile = c.make();
		for (int restored = 0; restored < 2; restored++) {
			SCOPED_TRACE(restored ? "restored from the store" : "dropped");
			[[maybe_unused]] int64 baseResident = process_status("VmRSS");
			// An empty store, or one that holds the drops.
			{
				ShelfStore store;
				ASSERT_EQ(store.Open(), B_OK);
				for (const ShelfStore::Entry& entry : store.Entries())
					ASSERT_EQ(store.Remove(entry.name), B_OK);
				std::string name;
				for (int32 i = 0; restored && i < c.drops; i++)
					ASSERT_EQ(store.Add(hostile.data(), hostile.size(), &name), B_OK);
			}
			testing::internal::CaptureStdout();
			PeakSampler peak;
			OpenShelf();
			int32 expected = restored ? c.running + c.placeholders : 0;
			if (!restored) {
				for (int32 i = 0; i < c.drops; i++)
					DragIn(hostile, BPoint(400 + 300, 100 + 200));
				// The window answers: a drop after them is taken in turn.
				DragIn(marker, BPoint(400 + 250, 100 + 150));
				expected = c.running + c.placeholders + 1;
			}
			EXPECT_TRUE(WaitForReplicants(expected));
			EXPECT_EQ(fShelf->LockWithTimeout(kBound), B_OK);
			fShelf->Unlock();
			peak.Stop();
			std::string output = testing::internal::GetCapturedStdout();
			EXPECT_EQ(Placeholders(), c.placeholders);
			EXPECT_EQ(Eyes(), c.running * EyeView_kMaxEyes);
			EXPECT_LE(peak.Threads(), baseThreads + ShelfWindow::kMaxEyes) << output;
#if !SANITIZED
			// Each eye costs about 300 KB here, its thread's share included:
			// 1024 of them fit in this, the shelves of these archives
			// without the budgets took 0.9 to 2.8 GB.
			EXPECT_LE(peak.ResidentKB() - baseResident, 640 * 1024) << output;
#endif
			EXPECT_NE(output.find(c.report), std::string::npos) << output;
			EXPECT_LE(std::count(output.begin(), output.end(), '\n'), c.drops) << output;
			CloseShelf();
			// Nothing is lost: what came is kept or was never taken.
			ShelfStore store;
			ASSERT_EQ(store.Open(), B_OK);
			size_t kept = restored ? (size_t)c.drops : (size_t)(c.running + c.placeholders + 1);
			EXPECT_EQ(store.Entries().size(), kept);
		}
	}
}

} // namespace
