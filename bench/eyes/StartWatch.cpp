/*
 * Reads a fixed rectangle of the root window again and again and decides from pixel counts when
 * two eyes have appeared. The constructor renders the reference colours once, so that cost falls
 * before any wait begins. Each wait then loops through Read(), which refills a row-major array of
 * 0xRRGGBB values, and CountIn(), which applies one of the colour tests to a part of it. A failed
 * read counts as nothing seen, and the loop tries again until the time runs out.
 */
#include "StartWatch.h"

#include "CpuMeter.h"
#include "EyeGeometry.h"
#include "Screen.h"
#include "shape.h"
#include "t3d.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>

namespace {

// The window's place and size, and the panel's two eyes inside it.
constexpr int kLeft = 100;
constexpr int kTop = 100;
constexpr int kWidth = 206;
constexpr int kHeight = 107;
constexpr int kEyePitch = 99;
constexpr int kEyeSize = 100;
// The window's background where no view covers it.
constexpr uint32_t kWindowGrey = 0xd8d8d8;
// Enough pixels of an eye's colours that a stray one cannot pass for it.
constexpr int kEnoughPixels = 30;

uint32_t
pack(rgb_color colour)
{
	return (uint32_t)colour.red << 16 | (uint32_t)colour.green << 8 | colour.blue;
}

// The screen colours of eyes rendered in poses that cover the gaze's range,
// greys left out.
std::set<uint32_t>
shaded_eye_colours()
{
	std::set<uint32_t> colours;
	T3d canvas(BRect(0, 0, kEyeSize - 1, kEyeSize - 1), B_FOLLOW_NONE, kEyeSize, kEyeSize);
	TShape shape(&canvas);
	add_eye(&shape, 0, 0, 0, 100);
	BScreen screen;
	for (float pitch = -1.2f; pitch <= 1.2f; pitch += 0.3f) {
		for (float yaw = -1.2f; yaw <= 1.2f; yaw += 0.3f) {
			// Clears the last pose, so that each one is sampled from its own pixels alone.
			canvas.clear();
			shape.draw(0, pitch, yaw, 49.5f, 49.5f);
			const uint8* bits = static_cast<const uint8*>(canvas.Bitmap()->Bits());
			for (int32 i = 0; i < canvas.Bitmap()->BitsLength(); i++) {
				rgb_color colour = screen.ColorForIndex(bits[i]);
				if (colour.red != colour.green || colour.green != colour.blue)
					colours.insert(pack(colour));
			}
		}
	}
	return colours;
}

void
pause_half_ms()
{
	struct timespec pause = {0, 500000L};
	nanosleep(&pause, nullptr);
}

}

StartWatch::StartWatch(Display* display)
	: fDisplay(display)
	, fEyeColours(shaded_eye_colours())
{
}

bool
StartWatch::Read(std::vector<uint32_t>* pixels)
{
	XImage* image = XGetImage(fDisplay, DefaultRootWindow(fDisplay), kLeft, kTop, kWidth, kHeight,
		AllPlanes, ZPixmap);
	if (image == nullptr)
		return false;
	pixels->resize((size_t)kWidth * kHeight);
	// The mask drops bits above the low 24, which would otherwise make equal colours compare as
	// different.
	for (int y = 0; y < kHeight; y++)
		for (int x = 0; x < kWidth; x++)
			(*pixels)[(size_t)y * kWidth + x] = (uint32_t)XGetPixel(image, x, y) & 0xffffff;
	XDestroyImage(image);
	return true;
}

int
StartWatch::CountIn(const std::vector<uint32_t>& pixels, int left, int top, int right, int bottom,
	bool (*match)(const StartWatch&, uint32_t)) const
{
	int count = 0;
	// Both edges are inclusive, so callers pass the last row and column, not one past them;
	// nothing here checks them against the array's size.
	for (int y = top; y <= bottom; y++)
		for (int x = left; x <= right; x++)
			count += match(*this, pixels[(size_t)y * kWidth + x]) ? 1 : 0;
	return count;
}

bool
StartWatch::IsEyeColour(const StartWatch& watch, uint32_t pixel)
{
	return watch.fEyeColours.count(pixel) != 0;
}

bool
StartWatch::IsPupil(const StartWatch&, uint32_t pixel)
{
	return pixel == kBaselinePupil;
}

bool
StartWatch::IsGrey(const StartWatch&, uint32_t pixel)
{
	return pixel == kWindowGrey;
}

bool
StartWatch::AreaIsClear()
{
	std::vector<uint32_t> pixels;
	if (!Read(&pixels))
		return false;
	// One pixel that is not black is enough to refuse, and so is a failed read above.
	for (uint32_t pixel : pixels)
		if (pixel != 0)
			return false;
	return true;
}

bool
StartWatch::WaitForProgram(double start, int timeoutMs, Result* result)
{
	std::vector<uint32_t> pixels;
	while ((CpuMeter::Now() - start) * 1000 < timeoutMs) {
		// The grey test covers columns 2 to 178 of rows 101 to 105 and runs on every successful
		// read, even before an eye shows. It only ever sets greySeen, so a brief flash stays
		// recorded, and the caller must pass a fresh result.
		if (Read(&pixels)) {
			// The bottom margin of the panel, below the eyes and left of the
			// dragger.
			if (CountIn(pixels, 2, kEyeSize + 1, 2 * kEyePitch - 20, kHeight - 2, &IsGrey) > 0)
				result->greySeen = true;
			bool drawn = true;
			for (int eye = 0; eye < 2 && drawn; eye++) {
				int left = eye * kEyePitch;
				// The inset of two pixels keeps the eyes' areas apart although their pitch is one
				// less than their size: columns 2 to 97 for the first eye, 101 to 196 for the
				// second.
				drawn = CountIn(pixels, left + 2, 2, left + kEyeSize - 3, kEyeSize - 3,
							&IsEyeColour)
					>= kEnoughPixels;
			}
			if (drawn) {
				// Taken after the read and the counting, so the figure includes both; on a
				// time-out bothEyesMs keeps its old value.
				result->bothEyesMs = (CpuMeter::Now() - start) * 1000;
				return true;
			}
		}
		pause_half_ms();
	}
	return false;
}

bool
StartWatch::WaitForBaseline(double start, int timeoutMs, Result* result)
{
	std::vector<uint32_t> pixels;
	// The halves split at column 103, giving 0 to 102 and 103 to 205, and both must pass in the
	// same read. This wait leaves greySeen alone.
	while ((CpuMeter::Now() - start) * 1000 < timeoutMs) {
		if (Read(&pixels)
			&& CountIn(pixels, 0, 0, kWidth / 2 - 1, kHeight - 1, &IsPupil) >= kEnoughPixels
			&& CountIn(pixels, kWidth / 2, 0, kWidth - 1, kHeight - 1, &IsPupil)
				>= kEnoughPixels) {
			result->bothEyesMs = (CpuMeter::Now() - start) * 1000;
			return true;
		}
		pause_half_ms();
	}
	return false;
}
