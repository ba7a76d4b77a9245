// The eye view's ticks, run by hand on the headless display with a scripted
// pointer: tracking, resting, wandering, the shared pointer position, and
// what the window shows.
#include "EyeFixture.h"

#include "Bitmap.h"
#include "Gaze.h"

#include <string.h>

#include <set>

namespace {

constexpr rgb_color kScribble = {200, 10, 10, 255};
constexpr uint32 kScribblePixel = 0xc80a0a;

bool
all_pixels_are(const std::vector<uint32>& pixels, uint32 value)
{
	if (pixels.empty())
		return false;
	for (uint32 pixel : pixels)
		if (pixel != value)
			return false;
	return true;
}

float
advanced(float angle, bool moves)
{
	return moves ? (float)(angle + TMy3d::kWanderStep) : angle;
}

// Runs ticks of the eye and has the reference draw every frame that the
// eye drew: those of a moved pointer and those of wandering.
void
tick(TMy3d* eye, ReferenceEye* reference, int count = 1)
{
	for (int i = 0; i < count; i++) {
		eye->MouseWatcher();
		if (eye->IdleTicks() == 0 || eye->IdleTicks() > TMy3d::kRestingTicks)
			reference->Draw(eye->Roll(), eye->Pitch(), eye->Yaw());
	}
}

using EyeTickTest = EyeWindowTest;

TEST_F(EyeTickTest, APointerTwoHundredPixelsRightTurnsTheEyeRightAndRedraws)
{
	TMy3d* eye = AddEye(0, 0, true);
	Scribble(eye, kScribble);
	// The eye's centre is at window point (49.5, 49.5).
	HeadlessDisplay::SetPointer(BPoint(kLeft + 249.5f, kTop + 49.5f));
	Tick(eye);

	EXPECT_EQ(eye->Yaw(), -0.52359873f);
	EXPECT_EQ(eye->Pitch(), 0.0f);
	EXPECT_EQ(eye->Roll(), 0.0f);
	EXPECT_EQ(eye->IdleTicks(), 0);
	EXPECT_EQ(eye->LastPoint(), BPoint(249.5f, 49.5f));
	EXPECT_EQ(TMy3d::MousePoint(), BPoint(kLeft + 249.5f, kTop + 49.5f));
	EXPECT_EQ(frame_difference(EyePixels(eye), expected_eye(0, 0, -0.52359873f)), "");
}

TEST_F(EyeTickTest, PitchAndYawFollowTheOffsetsOnTheirOwnPaths)
{
	TMy3d* eye = AddEye(0, 0, true);
	ReferenceEye reference;
	struct {
		BPoint screen;
	} cases[] = {
		{BPoint(kLeft + 49, kTop + 49)},
		{BPoint(kLeft + 49.5f, kTop - 150.5f)},
		{BPoint(kLeft + 49.5f, kTop + 449.5f)},
		{BPoint(kLeft - 320, kTop + 419)},
		{BPoint(kLeft + 49.5f, kTop + 49.5f)},
	};
	for (const auto& c : cases) {
		HeadlessDisplay::SetPointer(c.screen);
		tick(eye, &reference);
		long double dx = (long double)c.screen.x - kLeft - 49.5L;
		long double dy = (long double)c.screen.y - kTop - 49.5L;
		EXPECT_EQ(eye->Pitch(), gaze_angle_vertical(dy)) << c.screen.x << "," << c.screen.y;
		EXPECT_EQ(eye->Yaw(), gaze_angle_horizontal(dx)) << c.screen.x << "," << c.screen.y;
		EXPECT_EQ(frame_difference(EyePixels(eye), reference.Last()), "");
	}
	// On the centre the eye looks straight out; 400 pixels above, fully up.
	EXPECT_EQ(eye->Pitch(), 0.0f);
	EXPECT_EQ(eye->Yaw(), 0.0f);
	HeadlessDisplay::SetPointer(BPoint(kLeft + 49.5f, kTop + 49.5f - 400));
	Tick(eye);
	EXPECT_EQ(eye->Pitch(), kGazeLimit);
	EXPECT_EQ(eye->Yaw(), 0.0f);
}

TEST_F(EyeTickTest, FiveHundredStillTicksDrawNothingAndTheNextWanders)
{
	TMy3d* eye = AddEye(0, 0, true);
	ReferenceEye reference;
	HeadlessDisplay::SetPointer(BPoint(kLeft + 300, kTop + 20));
	tick(eye, &reference);
	float roll = eye->Roll(), pitch = eye->Pitch(), yaw = eye->Yaw();
	Scribble(eye, kScribble);

	std::set<int16> drawn;
	for (int32 i = 1; i <= TMy3d::kRestingTicks; i++) {
		Tick(eye);
		ASSERT_EQ(eye->IdleTicks(), i);
		drawn.insert(eye->WanderAxes());
	}
	EXPECT_EQ(frame_difference(EyePixels(eye), std::vector<uint32>(10000, kScribblePixel)), "");
	EXPECT_EQ(eye->Roll(), roll);
	EXPECT_EQ(eye->Pitch(), pitch);
	EXPECT_EQ(eye->Yaw(), yaw);
	// A fresh choice on every resting tick, always one of the four sets.
	EXPECT_EQ(drawn, (std::set<int16>{1, 2, 3, 4}));

	int16 axes = eye->WanderAxes();
	tick(eye, &reference);
	EXPECT_EQ(eye->WanderAxes(), axes);
	float roll1 = advanced(roll, axes & TMy3d::kWanderRoll);
	float pitch1 = advanced(pitch, axes & TMy3d::kWanderPitch);
	float yaw1 = advanced(yaw, axes & TMy3d::kWanderYaw);
	EXPECT_EQ(eye->Roll(), roll1);
	EXPECT_EQ(eye->Pitch(), pitch1);
	EXPECT_EQ(eye->Yaw(), yaw1);
	EXPECT_EQ(frame_difference(EyePixels(eye), reference.Last()), "");

	tick(eye, &reference);
	EXPECT_EQ(eye->Roll(), advanced(roll1, axes & TMy3d::kWanderRoll));
	EXPECT_EQ(eye->Pitch(), advanced(pitch1, axes & TMy3d::kWanderPitch));
	EXPECT_EQ(eye->Yaw(), advanced(yaw1, axes & TMy3d::kWanderYaw));
	EXPECT_EQ(eye->IdleTicks(), TMy3d::kRestingTicks + 2);
	EXPECT_EQ(frame_difference(EyePixels(eye), reference.Last()), "");
}

TEST_F(EyeTickTest, AMoveAfterWanderingKeepsTheRoll)
{
	TMy3d* eye = AddEye(0, 0, true);
	ReferenceEye reference;
	HeadlessDisplay::SetPointer(BPoint(kLeft + 10, kTop + 10));
	tick(eye, &reference);
	// Wandering turns the roll only when the last draw asks for it; every
	// move starts the rest again.
	for (int attempt = 0; attempt < 40 && eye->Roll() == 0.0f; attempt++) {
		HeadlessDisplay::SetPointer(BPoint(kLeft + 11 + attempt, kTop + 10));
		tick(eye, &reference, 1 + TMy3d::kRestingTicks + 1);
	}
	float roll = eye->Roll();
	ASSERT_NE(roll, 0.0f);

	HeadlessDisplay::SetPointer(BPoint(kLeft + 600, kTop - 300));
	tick(eye, &reference);
	EXPECT_EQ(eye->Roll(), roll);
	EXPECT_EQ(eye->Pitch(), gaze_angle_vertical(-300.0L - 49.5L));
	EXPECT_EQ(eye->Yaw(), gaze_angle_horizontal(600.0L - 49.5L));
	EXPECT_EQ(eye->IdleTicks(), 0);
	EXPECT_EQ(frame_difference(EyePixels(eye), reference.Last()), "");
}

TEST_F(EyeTickTest, AFollowerUsesThePositionTheMainEyePublished)
{
	TMy3d* main = AddEye(0, 0, true);
	TMy3d* follower = AddEye(99, 0, false);
	EXPECT_TRUE(main->IsMainView());
	EXPECT_FALSE(follower->IsMainView());

	HeadlessDisplay::SetPointer(BPoint(kLeft + 400, kTop + 30));
	Tick(main);
	// The follower has not read the pointer itself: a move that the main
	// eye has not seen yet does not reach it.
	HeadlessDisplay::SetPointer(BPoint(kLeft - 500, kTop + 500));
	Tick(follower);
	EXPECT_EQ(follower->LastPoint(), BPoint(400 - 99, 30));
	EXPECT_EQ(follower->Yaw(), gaze_angle_horizontal(400.0L - 99 - 49.5L));
	EXPECT_EQ(follower->Pitch(), gaze_angle_vertical(30.0L - 49.5L));
	EXPECT_NE(follower->Yaw(), main->Yaw());
	EXPECT_EQ(follower->Pitch(), main->Pitch());
}

TEST_F(EyeTickTest, WithoutAMainEyeAnEyeLooksAtTheScreensOrigin)
{
	TMy3d* follower = AddEye(0, 0, false);
	HeadlessDisplay::SetPointer(BPoint(kLeft + 700, kTop + 700));
	Tick(follower);
	EXPECT_EQ(follower->LastPoint(), BPoint(-kLeft, -kTop));
	EXPECT_EQ(follower->Pitch(), gaze_angle_vertical(-kTop - 49.5L));
	EXPECT_EQ(follower->Yaw(), gaze_angle_horizontal(-kLeft - 49.5L));
	EXPECT_EQ(TMy3d::MousePoint(), B_ORIGIN);
}

TEST_F(EyeTickTest, AWindowMovingUnderAStillPointerCountsAsAMove)
{
	TMy3d* eye = AddEye(0, 0, true);
	HeadlessDisplay::SetPointer(BPoint(kLeft + 200, kTop + 50));
	Tick(eye, 3);
	EXPECT_EQ(eye->IdleTicks(), 2);
	ASSERT_TRUE(fWindow->Lock());
	fWindow->MoveBy(-50, 0);
	fWindow->Unlock();
	Tick(eye);
	EXPECT_EQ(eye->IdleTicks(), 0);
	EXPECT_EQ(eye->LastPoint(), BPoint(250, 50));
}

TEST_F(EyeTickTest, ARepaintShowsTheLastWholeFrameNotTheCanvasBeingRendered)
{
	TMy3d* eye = AddEye(0, 0, true);
	HeadlessDisplay::SetPointer(BPoint(kLeft + 150, kTop + 250));
	Tick(eye);
	std::vector<uint32> finished = EyePixels(eye);
	ASSERT_EQ(finished, expected_eye(0, eye->Pitch(), eye->Yaw()));

	// A canvas caught halfway through a frame, and a window that must be
	// drawn anew.
	BBitmap* working = eye->Bitmap();
	memset(working->Bits(), 0x17, (size_t)working->BitsLength() / 2);
	Scribble(eye, kScribble);
	ASSERT_TRUE(fWindow->Lock());
	eye->Invalidate();
	fWindow->Unlock();
	EXPECT_TRUE(eventually([&] { return EyePixels(eye)[0] != kScribblePixel; }));
	EXPECT_EQ(EyePixels(eye), finished);
}

TEST_F(EyeTickTest, ATickOutsideAnyWindowDoesNothing)
{
	TMy3d eye(BRect(0, 0, 99, 99), B_FOLLOW_ALL_SIDES, 100, 100);
	eye.StopWatcher();
	eye.MainView();
	TMy3d::SetMousePoint(BPoint(5, 5));
	HeadlessDisplay::SetPointer(BPoint(600, 600));
	eye.MouseWatcher();
	EXPECT_EQ(eye.IdleTicks(), 0);
	EXPECT_EQ(eye.Yaw(), 0.0f);
	EXPECT_EQ(TMy3d::MousePoint(), BPoint(5, 5));
}

TEST_F(EyeTickTest, ATickWhoseLockIsRefusedLeavesTheWindowAlone)
{
	TMy3d* eye = AddEye(0, 0, true);
	HeadlessDisplay::SetPointer(BPoint(kLeft + 10, kTop + 10));
	Tick(eye);
	BPoint before = eye->LastPoint();
	Scribble(eye, kScribble);
	HeadlessDisplay::SetPointer(BPoint(kLeft + 500, kTop + 10));

	// A watcher that waits for the lock and is killed meanwhile.
	ASSERT_TRUE(fWindow->Lock());
	thread_id ticker = spawn_thread(
		[](void* data) -> int32 {
			((TMy3d*)data)->MouseWatcher();
			return 0;
		},
		"ticker", B_NORMAL_PRIORITY, eye);
	ASSERT_GE(ticker, 0);
	resume_thread(ticker);
	snooze(50000);
	kill_thread(ticker);
	status_t exitValue;
	EXPECT_EQ(wait_for_thread(ticker, &exitValue), B_OK);
	fWindow->Unlock();

	EXPECT_EQ(eye->LastPoint(), before);
	EXPECT_EQ(TMy3d::MousePoint(), BPoint(kLeft + 10, kTop + 10));
	EXPECT_TRUE(all_pixels_are(EyePixels(eye), kScribblePixel));
}

// An eye that joins a window draws its first frame at once, not at the next
// point of the ticks' grid. Tried just after a grid point, so that the next
// one is most of a tick away; a busy machine may delay a try, but a watcher
// that waited for the grid would miss every one.
TEST_F(EyeWindowTest, AnEyeThatJoinsAWindowDrawsItsFirstFrameBeforeTheNextTick)
{
	AddEye(0, 0, false);
	// Right of both eyes: the window's own background.
	uint32 background = HeadlessDisplay::WindowPixel(fWindow, 202, 50);
	bool drawnBeforeTheTick = false;
	for (int attempt = 0; attempt < 5 && !drawnBeforeTheTick; attempt++) {
		TMy3d* eye = new TMy3d(BRect(99, 0, 198, 99), B_FOLLOW_ALL_SIDES, 100, 100);
		// The watcher rests out of any window; wait until it has ticked at
		// a grid point and gone back to its pause.
		ASSERT_TRUE(eventually([] {
			bigtime_t phase = system_time() % TMy3d::kTickInterval;
			return phase >= 3000 && phase < 6000;
		}));
		ASSERT_TRUE(fWindow->Lock());
		fWindow->AddChild(eye);
		fWindow->Unlock();
		bigtime_t nextTick = TMy3d::NextTick(system_time());
		// The view's area shows the window's background until it is drawn,
		// then the black of a cleared canvas, then a frame.
		ASSERT_TRUE(eventually([&] {
			for (uint32 pixel : EyePixels(eye))
				if (pixel != 0 && pixel != background)
					return true;
			return false;
		}));
		drawnBeforeTheTick = system_time() < nextTick;
		ASSERT_TRUE(fWindow->Lock());
		fWindow->RemoveChild(eye);
		fWindow->Unlock();
		delete eye;
	}
	EXPECT_TRUE(drawnBeforeTheTick);
}

}
