// A window's first picture on the screen is its views' drawing, never its
// bare background: the display shows the window only once its views have
// drawn. On the headless display, with a view that draws only when the
// test lets it.
#include "HeadlessAppTest.h"
#include "HeadlessDisplay.h"
#include "OS.h"
#include "View.h"
#include "Window.h"

#include "Eventually.h"

#include <gtest/gtest.h>

namespace {

constexpr bigtime_t kBound = 5000000;

// A black view whose Draw() waits until the test opens its gate.
class GatedView : public BView {
public:
	explicit GatedView(BRect frame)
		: BView(frame, "gated", B_FOLLOW_NONE, B_WILL_DRAW)
		, fGate(create_sem(0, "gate"))
	{
		SetViewColor(0, 0, 0);
	}
	~GatedView() override { delete_sem(fGate); }
	void Draw(BRect) override { acquire_sem_etc(fGate, 1, B_RELATIVE_TIMEOUT, kBound); }
	void Open() { release_sem(fGate); }

private:
	sem_id fGate;
};

class FirstPictureTest : public HeadlessAppTest {};

TEST_F(FirstPictureTest, AWindowAppearsOnlyOnceItsViewsHaveDrawn)
{
	BWindow* window = new BWindow(BRect(100, 100, 305, 206), "Vistrel", B_TITLED_WINDOW, 0);
	GatedView* view = new GatedView(window->Bounds());
	window->AddChild(view);
	window->Show();
	// The window's thread is inside the view's Draw(); nothing is on the
	// screen yet, however long that takes.
	snooze(100000);
	EXPECT_TRUE(HeadlessDisplay::Windows().empty());
	EXPECT_FALSE(window->IsHidden());
	view->Open();
	ASSERT_TRUE(HeadlessDisplay::WaitForWindow("Vistrel", kBound));
	// Its first picture is the view's black, not the window's grey.
	EXPECT_EQ(HeadlessDisplay::ScreenPixel(150, 150), 0u);
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

TEST_F(FirstPictureTest, AWindowHiddenBeforeItsViewsDrewStaysHiddenAndShowsAgainAtOnce)
{
	BWindow* window = new BWindow(BRect(100, 100, 305, 206), "Vistrel", B_TITLED_WINDOW, 0);
	GatedView* view = new GatedView(window->Bounds());
	window->AddChild(view);
	window->Show();
	ASSERT_TRUE(window->Lock());
	window->Hide();
	window->Unlock();
	view->Open();
	snooze(100000);
	EXPECT_TRUE(HeadlessDisplay::Windows().empty());
	window->Show();
	EXPECT_TRUE(HeadlessDisplay::WaitForWindow("Vistrel", kBound));
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

} // namespace
