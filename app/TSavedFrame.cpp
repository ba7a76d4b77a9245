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

// True when some monitor would show a part of the frame; true as well when
// no monitor is known.
bool
on_some_monitor(BRect frame)
{
	std::vector<BRect> monitors = BScreen().MonitorFrames();
	if (monitors.empty())
		return true;
	for (const BRect& monitor : monitors) {
		if ((monitor & frame).IsValid())
			return true;
	}
	return false;
}

} // namespace

bool
TSavedFrame::Place(BRect saved, BRect current, BPoint* place)
{
	float left = nearest_pixel(saved.left);
	float top = nearest_pixel(saved.top);
	if (!is_coordinate(left) || !is_coordinate(top) || !is_coordinate(left + current.Width())
		|| !is_coordinate(top + current.Height()))
		return false;
	BRect frame = current;
	frame.OffsetTo(left, top);
	if (!on_some_monitor(frame))
		return false;
	*place = BPoint(left, top);
	return true;
}

bool
TSavedFrame::Size(BRect saved, float most, float* width, float* height)
{
	float w = saved.Width();
	float h = saved.Height();
	if (!(w >= 0 && w < most && h >= 0 && h < most) || w != truncf(w) || h != truncf(h))
		return false;
	*width = w;
	*height = h;
	return true;
}
