// The program as a user meets it: vistrel itself under an Xvfb of the
// test's own, driven with xdotool and read back from the screen.
#include "ChildProcess.h"
#include "Gaze.h"
#include "ProgramSettings.h"
#include "ReferenceEye.h"
#include "ScreenCapture.h"
#include "TemporaryHome.h"
#include "XTools.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <time.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kBoundMs = 10000;
// The window's content on the screen, and its eyes' corners.
constexpr int kLeft = 100;
constexpr int kTop = 100;
constexpr int kEyeSide = 100;
constexpr int kEyeLefts[] = {0, 99};
// Frames that agree with the renderer's in this share of their pixels show
// the same eye; the depth sort starts from the previous frame's order, so a
// few pixels may differ from a fresh eye's frame.
constexpr double kSameEye = 0.99;

void pause_ms(int ms)
{
	struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
	nanosleep(&pause, nullptr);
}

template<typename Test>
bool eventually_ms(Test test, int boundMs = kBoundMs)
{
	for (int waited = 0; !test(); waited += 20) {
		if (waited >= boundMs)
			return false;
		pause_ms(20);
	}
	return true;
}

class VistrelX11Test : public XvfbTest {
protected:
	void TearDown() override
	{
		fProgram.reset();
		XvfbTest::TearDown();
	}

	// Starts the program and waits until its window is mapped.
	void StartProgram()
	{
		std::vector<std::string> environment = fHome.Environment();
		environment.push_back("DISPLAY=" + Server().Name());
		environment.push_back("VISTREL_DISPLAY=");
		fProgram = std::make_unique<ChildProcess>(std::vector<std::string>{VISTREL_PATH},
			environment);
		ASSERT_TRUE(fProgram->Start());
		ASSERT_TRUE(XTools::WaitForWindow(Server(), "Vistrel", kBoundMs, &fWindow))
			<< fProgram->Output() << fProgram->Errors();
	}

	// Closes the window by its close box and waits for the program's end.
	void CloseProgram()
	{
		ASSERT_TRUE(XTools::SendDeleteWindow(Server(), fWindow));
		fEnd = fProgram->Wait(kBoundMs);
		ASSERT_FALSE(fEnd.timedOut) << "the program did not end";
	}

	std::vector<uint32> EyeOnScreen(int eye)
	{
		std::vector<uint32_t> pixels;
		ScreenCapture::Read(Server(), kLeft + kEyeLefts[eye], kTop, kEyeSide, kEyeSide, &pixels);
		return std::vector<uint32>(pixels.begin(), pixels.end());
	}

	// Waits (bounded) until the eye shows the frame of a fresh eye at the
	// angles, and gives the share of pixels in which they agree.
	double EyeShows(int eye, float pitch, float yaw)
	{
		std::vector<uint32> expected = expected_eye(0, pitch, yaw);
		double agreement = 0;
		eventually_ms([&] {
			agreement = frame_agreement(EyeOnScreen(eye), expected);
			return agreement >= kSameEye;
		});
		return agreement;
	}

	// The windows of the program that are on the screen.
	int VisibleWindows()
	{
		ChildResult result = XTools::Run(Server(),
			{"xdotool", "search", "--onlyvisible", "--class", "Vistrel"});
		std::istringstream lines(result.out);
		std::string line;
		int count = 0;
		while (std::getline(lines, line))
			count += !line.empty();
		return count;
	}

	TemporaryHome fHome;
	std::unique_ptr<ChildProcess> fProgram;
	// How the program ended, once CloseProgram() has waited for it.
	ChildResult fEnd;
	unsigned long fWindow = 0;
};

TEST_F(VistrelX11Test, TheWindowOpensAt100And100With206By107PixelsAndItsTitle)
{
	StartProgram();
	WindowGeometry geometry;
	ASSERT_TRUE(XTools::Geometry(Server(), fWindow, &geometry));
	EXPECT_EQ(geometry.x, 100);
	EXPECT_EQ(geometry.y, 100);
	EXPECT_EQ(geometry.width, 206);
	EXPECT_EQ(geometry.height, 107);
	WindowProperties properties;
	ASSERT_TRUE(XTools::Properties(Server(), fWindow, &properties));
	EXPECT_EQ(properties.name, "Vistrel");
	EXPECT_TRUE(properties.acceptsDelete);
	// Neither resizable nor zoomable: its size is fixed.
	EXPECT_TRUE(properties.hasMinMax);
	EXPECT_EQ(properties.minWidth, 206);
	EXPECT_EQ(properties.maxWidth, 206);
	EXPECT_EQ(properties.minHeight, 107);
	EXPECT_EQ(properties.maxHeight, 107);
}

TEST_F(VistrelX11Test, BothEyesTurnToThePointerFarRightAndThenFarLeft)
{
	// Level with the eyes' centres, at y = 149.5 on the screen.
	XTools::MouseMove(Server(), 700, 149);
	StartProgram();
	long double dy = 149 - (kTop + 49.5L);

	ASSERT_TRUE(XTools::MouseMove(Server(), 1279, 149));
	for (int eye = 0; eye < 2; eye++)
		EXPECT_GE(EyeShows(eye, gaze_angle_vertical(dy), -kGazeLimit), kSameEye) << "eye " << eye;
	std::vector<uint32> lookingRight = EyeOnScreen(0);

	ASSERT_TRUE(XTools::MouseMove(Server(), 0, 149));
	for (int eye = 0; eye < 2; eye++) {
		long double dx = 0 - (kLeft + kEyeLefts[eye] + 49.5L);
		EXPECT_GE(EyeShows(eye, gaze_angle_vertical(dy), gaze_angle_horizontal(dx)), kSameEye)
			<< "eye " << eye;
	}
	// The pupil went from one side to the other.
	EXPECT_LT(frame_agreement(EyeOnScreen(0), lookingRight), 0.9);
}

TEST_F(VistrelX11Test, AClickOnAnEyeOpensTheAboutBoxOnlyOnceReleased)
{
	StartProgram();
	ASSERT_EQ(VisibleWindows(), 1);
	ASSERT_TRUE(XTools::MouseMove(Server(), kLeft + 50, kTop + 50));
	ASSERT_TRUE(XTools::MouseDown(Server(), 1));
	pause_ms(500);
	EXPECT_EQ(VisibleWindows(), 1) << "the about box opened while the button was held";
	ASSERT_TRUE(XTools::MouseUp(Server(), 1));
	EXPECT_TRUE(eventually_ms([&] { return VisibleWindows() == 2; }));
}

TEST_F(VistrelX11Test, ClosingTheWindowEndsTheProgramWithZeroAndSavesTheFrame)
{
	StartProgram();
	CloseProgram();
	EXPECT_EQ(fEnd.exitCode, 0) << fEnd.out;
	EXPECT_EQ(fEnd.out, "");
	BRect saved;
	ASSERT_TRUE(SavedFrame(fHome, &saved));
	EXPECT_EQ(saved, BRect(100, 100, 305, 206));
}

TEST_F(VistrelX11Test, TheNextStartOpensWhereTheWindowWasMovedTo)
{
	StartProgram();
	XTools::Run(Server(), {"xdotool", "windowmove", std::to_string(fWindow), "300", "200"});
	WindowGeometry geometry;
	ASSERT_TRUE(eventually_ms([&] {
		return XTools::Geometry(Server(), fWindow, &geometry) && geometry.x == 300
			&& geometry.y == 200;
	}));
	// The program learns of the move from the window system.
	pause_ms(200);
	CloseProgram();
	EXPECT_EQ(fEnd.exitCode, 0);
	BRect saved;
	ASSERT_TRUE(SavedFrame(fHome, &saved));
	EXPECT_EQ(saved, BRect(300, 200, 505, 306));

	StartProgram();
	ASSERT_TRUE(XTools::Geometry(Server(), fWindow, &geometry));
	EXPECT_EQ(geometry.x, 300);
	EXPECT_EQ(geometry.y, 200);
	EXPECT_EQ(geometry.width, 206);
	EXPECT_EQ(geometry.height, 107);
}

}
