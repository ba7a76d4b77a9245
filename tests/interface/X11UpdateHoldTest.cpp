// Held updates on a real X server: what is drawn while a hold is out stays
// off the screen until the last hold goes, or until it has waited too long.
// The server is an Xvfb that each test starts; the screen is read back.
#include "OS.h"
#include "ScreenCapture.h"
#include "View.h"
#include "Window.h"
#include "X11AppTest.h"

#include "Eventually.h"

#include <gtest/gtest.h>

namespace {

constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};

class UpdateHoldTest : public X11AppTest {
protected:
	void SetUp() override
	{
		X11AppTest::SetUp();
		if (HasFatalFailure())
			return;
		StartApplication("application/x-vnd.vistrel-x11-test");
		if (HasFatalFailure())
			return;
		fView = new BView(BRect(0, 0, 205, 106), "panel", B_FOLLOW_NONE, B_WILL_DRAW);
		fView->SetViewColor(0, 0, 0);
		ASSERT_TRUE(ShowWindowWith(fView));
		ASSERT_TRUE(eventually([&] { return OnScreen() == 0; }));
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
