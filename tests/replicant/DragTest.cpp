// Dragging a view out by its dragger on the headless display: the archive
// reaches a window that accepts drops, as a dropped message at the release
// point; anywhere else nothing happens and the view stays where it was.
#include "Dragger.h"
#include "HeadlessAppTest.h"
#include "HeadlessDisplay.h"
#include "HeadlessDrag.h"
#include "Message.h"
#include "View.h"
#include "Window.h"

#include "Eventually.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr bigtime_t kBound = 5000000;
constexpr BRect kSourceFrame(100, 100, 305, 206);
constexpr BRect kDropFrame(500, 100, 899, 399);
constexpr BRect kRefusingFrame(500, 500, 899, 799);
// The dragger in the source window's bottom-right corner, and a point on it.
constexpr BRect kDraggerRect(198, 99, 205, 106);
constexpr BPoint kOnDragger(100 + 201, 100 + 102);

// A view that archives a value of its own.
class Sample : public BView {
public:
	Sample(BRect frame, int32 value)
		: BView(frame, "sample", B_FOLLOW_NONE, B_WILL_DRAW)
		, fValue(value)
	{
	}

	status_t Archive(BMessage* into, bool deep) const override
	{
		BView::Archive(into, deep);
		into->AddString("class", "Sample");
		into->AddInt32("value", fValue);
		return B_OK;
	}

	int32 fValue;
};

// A window that keeps a copy of every message that reaches MessageReceived.
class RecordingWindow : public BWindow {
public:
	RecordingWindow(BRect frame, const char* title, bool acceptsDrops)
		: BWindow(frame, title, B_TITLED_WINDOW, B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK)
	{
		SetAcceptsDrops(acceptsDrops);
	}

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> locked(fMutex);
		fMessages.push_back(*message);
	}

	std::vector<BMessage> Messages()
	{
		std::lock_guard<std::mutex> locked(fMutex);
		return fMessages;
	}

private:
	std::mutex fMutex;
	std::vector<BMessage> fMessages;
};

class DragTest : public HeadlessAppTest {
protected:
	void SetUp() override
	{
		HeadlessAppTest::SetUp();

		fSource = new RecordingWindow(kSourceFrame, "Source", false);
		fSample = new Sample(fSource->Bounds(), 7);
		fDragger = new BDragger(kDraggerRect, fSample);
		fSample->AddChild(fDragger);
		fSource->AddChild(fSample);
		fDrop = new RecordingWindow(kDropFrame, "Drop", true);
		fRefusing = new RecordingWindow(kRefusingFrame, "Refusing", false);
		fRefusing->Show();
		fDrop->Show();
		fSource->Show();
		ASSERT_TRUE(HeadlessDisplay::WaitForWindow("Source", kBound));
	}

	// Presses on the dragger and releases at the point; true when the drag
	// began.
	bool DragTo(BPoint release, BPoint press = kOnDragger)
	{
		if (HeadlessDisplay::MouseDown(press) != B_OK || !HeadlessDrag::WaitForStart(kBound))
			return false;
		return HeadlessDisplay::MouseUp(release) == B_OK;
	}

	// The sample is still in the source window, where it was.
	void ExpectSampleInPlace()
	{
		ASSERT_TRUE(fSource->Lock());
		EXPECT_EQ(fSample->Window(), fSource);
		EXPECT_EQ(fSample->Frame(), fSource->Bounds());
		EXPECT_EQ(fDragger->Parent(), fSample);
		fSource->Unlock();
	}

	std::vector<BMessage> Dropped(RecordingWindow* window)
	{
		std::vector<BMessage> dropped;
		for (const BMessage& message : window->Messages()) {
			if (message.WasDropped())
				dropped.push_back(message);
		}
		return dropped;
	}

	RecordingWindow* fSource = nullptr;
	RecordingWindow* fDrop = nullptr;
	RecordingWindow* fRefusing = nullptr;
	Sample* fSample = nullptr;
	BDragger* fDragger = nullptr;
};

TEST_F(DragTest, TheArchiveIsDroppedOnAWindowThatAcceptsDropsAtTheReleasePoint)
{
	ASSERT_TRUE(DragTo(BPoint(600, 200)));
	ASSERT_TRUE(eventually([&] { return Dropped(fDrop).size() == 1; }, kBound));
	BMessage dropped = Dropped(fDrop)[0];
	BPoint offset;
	EXPECT_EQ(dropped.DropPoint(&offset), BPoint(600, 200));
	// The grab's place within the dragged view.
	EXPECT_EQ(offset, BPoint(201, 102));
	const char* className = nullptr;
	int32 value = 0;
	BRect frame;
	EXPECT_EQ(dropped.FindString("class", &className), B_OK);
	EXPECT_STREQ(className, "Sample");
	EXPECT_EQ(dropped.FindInt32("value", &value), B_OK);
	EXPECT_EQ(value, 7);
	EXPECT_EQ(dropped.FindRect("_frame", &frame), B_OK);
	EXPECT_EQ(frame, fSource->Bounds());
	EXPECT_FALSE(HeadlessDrag::IsActive());
	ExpectSampleInPlace();
}

TEST_F(DragTest, ADropWhereNothingAcceptsItDoesNothingAndLosesNothing)
{
	const BPoint places[] = {
		BPoint(600, 600),  // a window that does not accept drops
		BPoint(1000, 900), // no window at all
		BPoint(150, 150),  // the source window itself, which does not accept
	};
	for (BPoint place : places) {
		SCOPED_TRACE(std::to_string(place.x) + ", " + std::to_string(place.y));
		int32 drops = HeadlessDrag::CountDrops();
		ASSERT_TRUE(DragTo(place));
		EXPECT_FALSE(HeadlessDrag::IsActive());
		EXPECT_EQ(HeadlessDrag::CountDrops(), drops);
	}
	snooze(100000);
	EXPECT_TRUE(Dropped(fRefusing).empty());
	EXPECT_TRUE(Dropped(fSource).empty());
	EXPECT_TRUE(Dropped(fDrop).empty());
	ExpectSampleInPlace();
	// The panel can still be dragged, and whole.
	ASSERT_TRUE(DragTo(BPoint(700, 300)));
	EXPECT_TRUE(eventually([&] { return Dropped(fDrop).size() == 1; }, kBound));
}

TEST_F(DragTest, AReleaseCloseToThePressIsAClickThatDropsNothing)
{
	ASSERT_TRUE(fSource->Lock());
	fSource->SetAcceptsDrops(true);
	fSource->Unlock();
	int32 drops = HeadlessDrag::CountDrops();
	ASSERT_TRUE(DragTo(kOnDragger + BPoint(3, -3)));
	snooze(100000);
	EXPECT_EQ(HeadlessDrag::CountDrops(), drops);
	EXPECT_TRUE(Dropped(fSource).empty());
	// Past the threshold the window that holds the view takes it too.
	ASSERT_TRUE(DragTo(BPoint(120, 110)));
	EXPECT_TRUE(eventually([&] { return Dropped(fSource).size() == 1; }, kBound));
}

TEST_F(DragTest, ASecondaryClickOnTheDraggerAsksTheWindowToRemoveTheTarget)
{
	ASSERT_EQ(HeadlessDisplay::MouseDown(kOnDragger, B_SECONDARY_MOUSE_BUTTON), B_OK);
	ASSERT_EQ(HeadlessDisplay::MouseUp(kOnDragger), B_OK);
	auto trashed = [&] {
		for (const BMessage& message : fSource->Messages()) {
			if (message.what == B_TRASH_TARGET)
				return true;
		}
		return false;
	};
	ASSERT_TRUE(eventually(trashed, kBound));
	for (const BMessage& message : fSource->Messages()) {
		if (message.what != B_TRASH_TARGET)
			continue;
		void* target = nullptr;
		EXPECT_EQ(message.FindPointer("target", &target), B_OK);
		EXPECT_EQ(target, fSample);
	}
	EXPECT_FALSE(HeadlessDrag::IsActive());
	// The window decides; the dragger itself removed nothing.
	ExpectSampleInPlace();
}

} // namespace
