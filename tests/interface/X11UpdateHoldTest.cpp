// Held updates on a real X server: what is drawn while a hold is out stays
// off the screen until the last hold goes, or until it has waited too long.
// The server is an Xvfb that each test starts; the screen is read back.
#include "Application.h"
#include "ApplicationThread.h"
#include "OS.h"
#include "ScreenCapture.h"
#include "View.h"
#include "Window.h"
#include "XTools.h"
#include "XvfbServer.h"

#include "Eventually.h"

#include <gtest/gtest.h>

namespace {

constexpr int kBoundMs = 5000;
constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};

class UpdateHoldTest : public XvfbTest {
protected:
	void SetUp() override
	{
		XvfbTest::SetUp();
		if (HasFatalFailure())
			return;
		Server().UseForThisProcess();
		fApp = new BApplication("application/x-vnd.vistrel-x11-hold-test");
		ASSERT_EQ(fApp->InitCheck(), B_OK);
		fRunner = new ApplicationThread(fApp);
		fRunner->Start();
		fWindow = new BWindow(BRect(100, 100, 305, 206), "Vistrel", B_TITLED_WINDOW, 0);
		fView = new BView(fWindow->Bounds(), "panel", B_FOLLOW_NONE, B_WILL_DRAW);
		fView->SetViewColor(0, 0, 0);
		fWindow->AddChild(fView);
		fWindow->Show();
		ASSERT_TRUE(XTools::WaitForWindow(Server(), "Vistrel", kBoundMs, nullptr));
		ASSERT_TRUE(eventually([&] { return OnScreen() == 0; }));
	}
	void TearDown() override
	{
		if (fRunner != nullptr)
			fRunner->Quit();
		delete fRunner;
		delete fApp;
		XvfbTest::TearDown();
	}

	void Fill(rgb_color color)
	{
		ASSERT_TRUE(fWindow->Lock());
		fView->SetHighColor(color);
		fView->FillRect(fView->Bounds());
		fWindow->Unlock();
	}
	// A pixel of the panel on the screen.
	uint32_t OnScreen() { return ScreenCapture::Pixel(Server(), 150, 150); }

	BApplication* fApp = nullptr;
	ApplicationThread* fRunner = nullptr;
	BWindow* fWindow = nullptr;
	BView* fView = nullptr;
};

TEST_F(UpdateHoldTest, WhatIsDrawnUnderHoldsShowsWhenTheLastHoldGoes)
{
	fWindow->DisableUpdates();
	fWindow->DisableUpdates();
	Fill(kRed);
	fWindow->EnableUpdates();
	// Nothing gives up the lock meanwhile: the drawing waits for the last
	// hold, however long.
	snooze(100000);
	EXPECT_EQ(OnScreen(), 0u);
	fWindow->EnableUpdates();
	EXPECT_TRUE(eventually([&] { return OnScreen() == 0xff0000; }));
}

TEST_F(UpdateHoldTest, ADrawingPutOffForLongerThanTheLimitShowsAtTheNextRelease)
{
	fWindow->DisableUpdates();
	Fill(kBlue);
	snooze(2 * BWindow::kUpdateHoldLimit);
	EXPECT_EQ(OnScreen(), 0u);
	// Any release after the limit shows it, although the hold is still out.
	ASSERT_TRUE(fWindow->Lock());
	fWindow->Unlock();
	EXPECT_TRUE(eventually([&] { return OnScreen() == 0x0000ff; }));
	fWindow->EnableUpdates();
}

TEST_F(UpdateHoldTest, WithoutHoldsEveryReleaseShowsWhatWasDrawn)
{
	Fill(kRed);
	EXPECT_TRUE(eventually([&] { return OnScreen() == 0xff0000; }));
	Fill(kBlue);
	EXPECT_TRUE(eventually([&] { return OnScreen() == 0x0000ff; }));
}

} // namespace
