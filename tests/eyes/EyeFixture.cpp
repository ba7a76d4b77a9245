/*
 * Puts eyes in a window and keeps the test's thread in step with the window's. AddEye() stops an
 * eye's watcher, attaches the eye and ends in SyncWithWindow(), which posts a numbered message to
 * a handler in the window and polls until that number comes back.
 */
#include "EyeFixture.h"

#include "Message.h"

#include <atomic>

// Records the last round of SyncWithWindow() that the window handled.
class EyeWindowTest::SyncHandler : public BHandler {
public:
	SyncHandler()
		: BHandler("sync")
	{
	}
	void MessageReceived(BMessage* message) override
	{
		int32 round = 0;
		if (message->what == kSync && message->FindInt32("round", &round) == B_OK)
			fHandled.store(round);
	}

	static constexpr uint32 kSync = 0x73796e63; // 'sync'
	// Stored on the window's thread and polled on the test's, hence atomic; fRounds stays with the
	// test's thread.
	std::atomic<int32> fHandled{0};
	int32 fRounds = 0;
};

void
EyeWindowTest::SyncWithWindow()
{
	// A fresh number per call keeps a late answer to round 1 from ending the wait for round 2.
	int32 round = ++fSync->fRounds;
	BMessage sync(SyncHandler::kSync);
	sync.AddInt32("round", round);
	ASSERT_EQ(fWindow->PostMessage(&sync, fSync), B_OK);
	ASSERT_TRUE(eventually([&] { return fSync->fHandled.load() == round; }));
}

void
EyeWindowTest::SetUp()
{
	HeadlessAppTest::SetUp();
	if (HasFatalFailure())
		return;
	fWindow = new BWindow(BRect(kLeft, kTop, kLeft + 205, kTop + 106), "Eyes", B_TITLED_WINDOW,
		B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK | B_NOT_ZOOMABLE);
	fSync = new SyncHandler;
	ASSERT_TRUE(fWindow->Lock());
	fWindow->AddHandler(fSync);
	fWindow->Unlock();
	// The point is static, so an earlier test's value would otherwise carry over.
	TMy3d::SetMousePoint(B_ORIGIN);
}

void
EyeWindowTest::TearDown()
{
	HeadlessAppTest::TearDown();
	delete fSync;
}

TMy3d*
EyeWindowTest::AddEye(float x, float y, bool main)
{
	// BRect edges are inclusive: x = 99 spans 99 to 198, 100 pixels.
	TMy3d* eye = new TMy3d(BRect(x, y, x + 99, y + 99), B_FOLLOW_ALL_SIDES, 100, 100);
	eye->StopWatcher();
	if (main)
		eye->MainView();
	bool shown = fWindow->Lock();
	EXPECT_TRUE(shown);
	fWindow->AddChild(eye);
	bool hidden = fWindow->IsHidden();
	fWindow->Unlock();
	if (hidden) {
		fWindow->Show();
		EXPECT_TRUE(HeadlessDisplay::WaitForWindow("Eyes", 5000000));
	}
	SyncWithWindow();
	return eye;
}

void
EyeWindowTest::Tick(TMy3d* eye, int count)
{
	for (int i = 0; i < count; i++)
		eye->MouseWatcher();
}

std::vector<uint32>
EyeWindowTest::EyePixels(TMy3d* eye)
{
	BRect frame;
	if (fWindow->Lock()) {
		frame = eye->Frame();
		fWindow->Unlock();
	}
	std::vector<uint32> pixels;
	HeadlessDisplay::ReadWindow(fWindow, frame, &pixels);
	return pixels;
}

void
EyeWindowTest::Scribble(TMy3d* eye, rgb_color color)
{
	if (!fWindow->Lock())
		return;
	eye->SetHighColor(color);
	eye->FillRect(eye->Bounds());
	fWindow->Unlock();
}
