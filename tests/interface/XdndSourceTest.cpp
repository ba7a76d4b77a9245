// The dragging side of XDND on a real X server, below the window system:
// a drag that cannot have the pointer, because another client holds it,
// does not start, and leaves nothing of itself on the server.
// The test kit first: Xlib's None, which the back end's headers bring,
// would stand for a name of GoogleTest's own.
#include "Eventually.h"
#include "XvfbTest.h"

#include "XdndAtoms.h"
#include "XdndFeedback.h"
#include "XdndSource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

constexpr char kData[] = "a flattened message";

class XdndSourceTest : public XvfbTest {
protected:
	void SetUp() override
	{
		XvfbTest::SetUp();
		if (HasFatalFailure())
			return;
		// The back end's connection, and another client's.
		fDisplay = XOpenDisplay(Server().Name().c_str());
		fOther = XOpenDisplay(Server().Name().c_str());
		ASSERT_NE(fDisplay, nullptr);
		ASSERT_NE(fOther, nullptr);
		fWindow = XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), 100, 100, 200, 100, 0,
			0, 0);
		XMapWindow(fDisplay, fWindow);
		XSync(fDisplay, False);
		ASSERT_TRUE(eventually([this] {
			XWindowAttributes attributes;
			return XGetWindowAttributes(fDisplay, fWindow, &attributes)
				&& attributes.map_state == IsViewable;
		}));
		fAtoms.Intern(fDisplay);
		// A button is held over the window, as when a drag starts.
		ASSERT_TRUE(XTestFakeMotionEvent(fOther, -1, 150, 150, CurrentTime));
		ASSERT_TRUE(XTestFakeButtonEvent(fOther, 1, True, CurrentTime));
		XSync(fOther, False);
	}

	void TearDown() override
	{
		if (fOther != nullptr) {
			XTestFakeButtonEvent(fOther, 1, False, CurrentTime);
			XCloseDisplay(fOther);
		}
		if (fDisplay != nullptr)
			XCloseDisplay(fDisplay);
		XvfbTest::TearDown();
	}

	bool HasOffset()
	{
		std::vector<long> words;
		return XdndAtoms::ReadLongs(fDisplay, fWindow, fAtoms.dragOffset, XA_INTEGER, 2, &words);
	}

	Display* fDisplay = nullptr;
	Display* fOther = nullptr;
	Window fWindow = None;
	XdndAtoms fAtoms;
};

TEST_F(XdndSourceTest, ADragThatCannotHaveThePointerIsCalledOffAndLeavesNothingBehind)
{
	Window otherRoot = DefaultRootWindow(fOther);
	ASSERT_EQ(XGrabPointer(fOther, otherRoot, False, ButtonPressMask | ButtonReleaseMask,
				  GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
		GrabSuccess);
	XSync(fOther, False);

	XdndSource drag(fDisplay, DefaultRootWindow(fDisplay), fAtoms);
	EXPECT_EQ(drag.Start(fWindow, kData, sizeof kData, BPoint(5, 5), 50, 50), B_CANCELED);
	EXPECT_EQ(XGetSelectionOwner(fDisplay, fAtoms.selection), (Window)None);
	EXPECT_FALSE(HasOffset());
	// The keyboard was not taken either.
	EXPECT_EQ(XGrabKeyboard(fOther, otherRoot, False, GrabModeAsync, GrabModeAsync, CurrentTime),
		GrabSuccess);
	XUngrabKeyboard(fOther, CurrentTime);

	// Once the other client lets go, the same press drags.
	XUngrabPointer(fOther, CurrentTime);
	XSync(fOther, False);
	EXPECT_EQ(drag.Start(fWindow, kData, sizeof kData, BPoint(5, 5), 50, 50), B_OK);
	EXPECT_EQ(XGetSelectionOwner(fDisplay, fAtoms.selection), fWindow);
	EXPECT_TRUE(HasOffset());
	drag.WindowGone(fWindow);
	EXPECT_EQ(XGetSelectionOwner(fDisplay, fAtoms.selection), (Window)None);
}

// The outline's sides as a server without the Shape extension has them
// (this one keeps the extension: Xvfb offers it even when asked not to):
// four windows that take input, a two-pixel frame in the outline's pattern.
// Over a side, the window the pointer is over is the one below it.
TEST_F(XdndSourceTest, WithoutAnInputShapeTheSidesTakeInputAndTheWindowBelowIsFound)
{
	Window root = DefaultRootWindow(fDisplay);
	XdndFeedback feedback(fDisplay, root, 1, false);
	// Its left side over the window (100, 100, 200 × 100).
	feedback.ShowOutline(150, 120, 100, 50);
	XSync(fDisplay, False);
	int x = 0, y = 0;
	Window child = None;
	ASSERT_TRUE(XTranslateCoordinates(fDisplay, root, root, 151, 140, &x, &y, &child));
	EXPECT_TRUE(feedback.IsOutline(child));
	EXPECT_EQ(feedback.RootChildBelow(151, 140), fWindow);
	EXPECT_EQ(feedback.RootChildBelow(1000, 800), (Window)None);
	// The frame's pixels: white where the column and row add up even.
	for (const auto& [px, py] : std::vector<std::pair<int, int>>{{150, 120}, {151, 120},
			 {150, 121}, {249, 169}, {248, 169}, {200, 168}, {151, 145}}) {
		XImage* image = XGetImage(fDisplay, root, px, py, 1, 1, AllPlanes, ZPixmap);
		ASSERT_NE(image, nullptr);
		unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
		XDestroyImage(image);
		int ox = px - 150, oy = py - 120;
		EXPECT_EQ(pixel, (ox + oy) % 2 == 0 ? 0xffffffu : 0u) << px << ", " << py;
	}
	feedback.Hide();
	XSync(fDisplay, False);
	ASSERT_TRUE(XTranslateCoordinates(fDisplay, root, root, 151, 140, &x, &y, &child));
	EXPECT_EQ(child, fWindow);
}

} // namespace
