// Windows on X servers of every depth: at 24 bits, at 16 (TrueColor of 5, 6
// and 5 bits) and at 8 (a PseudoColor screen, which also offers an 8-bit
// TrueColor visual that cannot hold the palette's shades). Whatever the
// screen, a window shows its pixels as closely as the screen can: exactly
// the palette's colours wherever it draws them, and an alert its panel and
// text as the same colours cut to what the screen holds.
#include "Alert.h"
#include "Application.h"
#include "CaseName.h"
#include "Message.h"
#include "PaletteView.h"
#include "OS.h"
#include "Screen.h"
#include "ScreenCapture.h"
#include "View.h"
#include "Window.h"
#include "WindowData.h"
#include "X11AppTest.h"
#include "XTools.h"
#include "XvfbServer.h"

#include "Eventually.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBoundMs = 10000;

struct DepthCase {
	const char* name;
	int depth;
	bool windowManager;
};

void
PrintTo(const DepthCase& c, std::ostream* out)
{
	*out << c.name;
}

class X11VisualTest : public X11AppTest, public ::testing::WithParamInterface<DepthCase> {
protected:
	void SetUp() override
	{
		Server().SetDepth(GetParam().depth);
		X11AppTest::SetUp();
		if (HasFatalFailure() || (GetParam().windowManager && !StartedWindowManager()))
			return;
		StartApplication("application/x-vnd.vistrel-VisualTest");
	}

	// The window's pixels as the screen should show them.
	std::vector<uint32_t> Expected(BWindow* window)
	{
		IntRect copied;
		std::vector<uint32> own = window->Data()->CopyPixels(
			IntRect{0, 0, window->Frame().IntegerWidth() - 1, window->Frame().IntegerHeight() - 1},
			&copied);
		return ScreenCapture::AsShown(Server(), std::vector<uint32_t>(own.begin(), own.end()));
	}
};

TEST_P(X11VisualTest, EveryPaletteColourShowsAsTheScreenHoldsIt)
{
	BWindow* window = new BWindow(BRect(100, 100, 305, 206), "Palette", B_TITLED_WINDOW,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
	window->AddChild(new PaletteView(BRect(10, 20, 25, 35)));
	window->Show();
	unsigned long id = 0;
	ASSERT_TRUE(XTools::WaitForWindow(Server(), "Palette", kBoundMs, &id));
	BScreen screen;
	std::vector<uint32_t> palette;
	for (int32 i = 0; i < 256; i++) {
		rgb_color c = screen.ColorForIndex((uint8)i);
		palette.push_back((uint32_t)c.red << 16 | (uint32_t)c.green << 8 | c.blue);
	}
	std::vector<uint32_t> expected = ScreenCapture::AsShown(Server(), palette);
	ASSERT_EQ(expected.size(), 256u);
	if (GetParam().depth == 8) {
		// A screen of 256 colours shows the palette itself.
		EXPECT_EQ(expected, palette);
	}
	std::vector<uint32_t> pixels;
	EXPECT_TRUE(eventually([&] {
		return ScreenCapture::Read(Server(), 110, 120, 16, 16, &pixels) && pixels == expected;
	}));
	for (int32 i = 0; i < 256 && i < (int32)pixels.size(); i++)
		EXPECT_EQ(pixels[i], expected[i]) << "index " << i;
}

TEST_P(X11VisualTest, AnAlertShowsItsPanelAndTextAsAt24Bits)
{
	std::atomic<int32> result{-2};
	std::thread asker([&] {
		BAlert* alert = new BAlert("About", "Vistrel\nEyes that follow the pointer\n", "Okay");
		result = alert->Go();
	});
	unsigned long id = 0;
	bool shown = XTools::WaitForWindow(Server(), "About", kBoundMs, &id);
	BWindow* alert = nullptr;
	for (int32 i = 0; shown && i < fApp->CountWindows(); i++) {
		BWindow* window = fApp->WindowAt(i);
		if (window != nullptr && strcmp(window->Title(), "About") == 0)
			alert = window;
	}
	if (alert != nullptr) {
		WindowGeometry geometry;
		std::vector<uint32_t> pixels, expected;
		// Text: dark pixels on the light panel, once the views have drawn.
		auto dark = [&] {
			return std::count_if(pixels.begin(), pixels.end(),
				[](uint32_t p) { return (p & 0xff) < 64; });
		};
		EXPECT_TRUE(eventually([&] {
			expected = Expected(alert);
			return XTools::Geometry(Server(), id, &geometry)
				&& ScreenCapture::Read(Server(), geometry.x, geometry.y, geometry.width,
					geometry.height, &pixels)
				&& pixels == expected && dark() > 100;
		})) << "the alert is "
			<< geometry.width << " × " << geometry.height << ", " << dark() << " dark pixels";
		if (const char* dir = getenv("VISTREL_SCREENSHOT_DIR"))
			ScreenCapture::SavePng(Server(),
				std::string(dir) + "/alert-" + GetParam().name + ".png", geometry.x, geometry.y,
				geometry.width, geometry.height);
		EXPECT_TRUE(XTools::Key(Server(), "Escape"));
	}
	EXPECT_TRUE(eventually([&] { return result != -2; }));
	if (result == -2 && alert != nullptr)
		alert->PostMessage(B_QUIT_REQUESTED);
	asker.join();
	ASSERT_TRUE(shown);
	ASSERT_NE(alert, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Depths, X11VisualTest,
	::testing::Values(DepthCase{"Depth24", 24, false}, DepthCase{"Depth16", 16, false},
		DepthCase{"Depth8", 8, false}, DepthCase{"Depth8UnderOpenbox", 8, true}),
	case_name<DepthCase>);

} // namespace
