#include "TSavedFrame.h"

#include "Screen.h"

#include <math.h>

#include <vector>

namespace {

constexpr float kLeastCoordinate = -32768;
constexpr float kMostCoordinate = 32767;

bool
is_coordinate(float value)
{
	return value >= kLeastCoordinate && value <= kMostCoordinate;
}

// The nearest pixel, halves up; NaN stays NaN and fails every comparison.
float
nearest_pixel(float value)
{
	return floorf(value + 0.5f);
}

// True when some monitor would show a part of the frame (in pixels); true as
// well when no monitor is known.
bool
on_some_monitor(BRect frame)
{
	BScreen screen;
	std::vector<BRect> monitors = screen.MonitorFrames();
	if (monitors.empty())
		return true;
	for (const BRect& monitor : monitors) {
		if ((screen.ToPixels(monitor) & frame).IsValid())
			return true;
	}
	return false;
}

} // namespace

bool
TSavedFrame::Place(BRect saved, BRect current, BPoint* place)
{
	int32 scale = BScreen().Scale();
	BRect frame = BScreen().ToPixels(current);
	float left = nearest_pixel(saved.left);
	float top = nearest_pixel(saved.top);
	if (!is_coordinate(left) || !is_coordinate(top) || !is_coordinate(left + frame.Width())
		|| !is_coordinate(top + frame.Height()))
		return false;
	frame.OffsetTo(left, top);
	if (!on_some_monitor(frame))
		return false;
	*place = scale == 1 ? BPoint(left, top) : BPoint(left / scale, top / scale);
	return true;
}

bool
TSavedFrame::Size(BRect saved, float most, float* width, float* height)
{
	float w = saved.Width();
	float h = saved.Height();
	if (!(w >= 0 && w < most && h >= 0 && h < most) || w != truncf(w) || h != truncf(h))
		return false;
	int32 scale = BScreen().Scale();
	*width = scale == 1 ? w : floorf((w + 1) / scale) - 1;
	*height = scale == 1 ? h : floorf((h + 1) / scale) - 1;
	return *width >= 0 && *height >= 0;
}

BRect
TSavedFrame::InPixels(BRect frame)
{
	return BScreen().ToPixels(frame);
}
