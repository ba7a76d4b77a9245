// Panels of eyes made and destroyed in a shown window again and again while
// their watchers run: destroying a panel never hangs on a watcher that waits
// for the window's lock, and no watcher touches an eye once it is being
// destroyed (which the sanitizer builds check).
#include "Eventually.h"
#include "EyeView.h"
#include "HeadlessAppTest.h"
#include "HeadlessDisplay.h"
#include "Message.h"
#include "OS.h"
#include "TMy3d.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr bigtime_t kBound = 10000000;
constexpr int32 kRounds = 500;
constexpr int32 kEyes = 4;

// Destroys a panel on the window's own thread, as a window does when it
// closes, with the window locked by that thread.
class PanelRemover : public BHandler {
public:
	PanelRemover()
		: BHandler("remover")
	{
	}
	void MessageReceived(BMessage* message) override
	{
		void* pointer = nullptr;
		if (message->what != kRemove || message->FindPointer("panel", &pointer) != B_OK)
			return;
		EyeView* panel = (EyeView*)pointer;
		Looper()->Lock();
		((BWindow*)Looper())->RemoveChild(panel);
		delete panel;
		Looper()->Unlock();
		fRemoved++;
	}

	static constexpr uint32 kRemove = 0x726d6f76; // 'rmov'
	std::atomic<int32> fRemoved{0};
};

class PanelLifetimeTest : public HeadlessAppTest {
protected:
	void TearDown() override
	{
		HeadlessAppTest::TearDown();
		delete fRemover;
	}

	BWindow* ShowWindow(const char* title)
	{
		BWindow* window = new BWindow(BRect(100, 100, 305, 305), title, B_TITLED_WINDOW,
			B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK | B_NOT_ZOOMABLE);
		window->Show();
		EXPECT_TRUE(HeadlessDisplay::WaitForWindow(title, kBound));
		return window;
	}

	PanelRemover* fRemover = nullptr;
};

TEST_F(PanelLifetimeTest, FiveHundredPanelsComeAndGoWhileTheirEyesWatch)
{
	BWindow* window = ShowWindow("Panels");
	fRemover = new PanelRemover;
	ASSERT_TRUE(window->Lock());
	window->AddHandler(fRemover);
	window->Unlock();

	uint32 seed = 12345;
	for (int32 round = 0; round < kRounds; round++) {
		// The pointer moves every round, so that the eyes render.
		HeadlessDisplay::SetPointer(BPoint(50 + round % 400, 300 - round % 250));
		EyeView* panel = new EyeView(BRect(0, 0, 205, 205), kEyes);
		ASSERT_TRUE(window->Lock());
		window->AddChild(panel);
		window->Unlock();

		seed = seed * 1103515245 + 12345;
		snooze((seed >> 8) % 25000);

		bigtime_t start = system_time();
		switch (round % 3) {
			case 0:
				// Destroyed by another thread that holds the window's lock,
				// for long enough that the watchers wait for it.
				ASSERT_TRUE(window->Lock());
				snooze((seed >> 4) % 3 * TMy3d::kTickInterval / 2);
				window->RemoveChild(panel);
				delete panel;
				window->Unlock();
				break;
			case 1: {
				// Destroyed by the window's thread.
				int32 before = fRemover->fRemoved.load();
				BMessage remove(PanelRemover::kRemove);
				remove.AddPointer("panel", panel);
				ASSERT_EQ(window->PostMessage(&remove, fRemover), B_OK);
				ASSERT_TRUE(eventually([&] { return fRemover->fRemoved.load() > before; }))
					<< "round " << round;
				break;
			}
			default:
				// Taken out of the window, then destroyed without its lock.
				ASSERT_TRUE(window->Lock());
				window->RemoveChild(panel);
				window->Unlock();
				delete panel;
				break;
		}
		ASSERT_LT(system_time() - start, kBound) << "round " << round << " hung";
	}
}

TEST_F(PanelLifetimeTest, WindowsThatCloseTakeTheirPanelsWithThem)
{
	for (int32 round = 0; round < 30; round++) {
		BWindow* window = new BWindow(BRect(100, 100, 305, 305), "Closing", B_TITLED_WINDOW,
			B_NOT_RESIZABLE);
		window->AddChild(new EyeView(BRect(0, 0, 205, 205), kEyes));
		window->Show();
		ASSERT_TRUE(HeadlessDisplay::WaitForWindow("Closing", kBound));
		HeadlessDisplay::SetPointer(BPoint(round * 10, round * 7));
		snooze(round % 4 * 10000);
		ASSERT_EQ(HeadlessDisplay::CloseWindow(window), B_OK);
		ASSERT_TRUE(HeadlessDisplay::WaitForNoWindows(kBound)) << "round " << round;
	}
}

}
