/*
 * Picks the display's scale from text settings and converts between units and pixels, keeping no
 * state. The rectangle conversions treat right and bottom as inclusive, so they scale the edge one
 * past the end and step back.
 */
#include "DisplayScale.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// A whole number from 1 up, written as nothing else; 0 otherwise.
int32
whole_scale(const char* text)
{
	// Checking the first character refuses the leading spaces and signs that strtol would accept.
	if (text == nullptr || *text < '1' || *text > '9')
		return 0;
	char* end = nullptr;
	long value = strtol(text, &end, 10);
	// Text left over, as in "1.5" or "2x", makes the whole setting count as absent, so Choose goes
	// on to the next source.
	if (*end != '\0' || value < 1)
		return 0;
	return value > DisplayScale::kMost ? DisplayScale::kMost : (int32)value;
}

} // namespace

int32
DisplayScale::Choose(const char* dotsPerInch, const char* gdkScale, const char* vistrelScale)
{
	if (int32 scale = whole_scale(vistrelScale))
		return scale;
	if (int32 scale = whole_scale(gdkScale))
		return scale;
	if (dotsPerInch == nullptr)
		return 1;
	char* end = nullptr;
	double dpi = strtod(dotsPerInch, &end);
	// Written as a negated range so that NaN, which fails both comparisons, is refused too.
	if (end == dotsPerInch || !(dpi > 0 && dpi < 1e6))
		return 1;
	// 120 gives floor(1.25 + 0.5) = 1 and 144 gives floor(1.5 + 0.5) = 2; 40 gives 0, which is
	// raised to 1 below.
	double steps = floor(dpi / kDotsPerStep + 0.5);
	if (steps < 1)
		return 1;
	return steps > kMost ? kMost : (int32)steps;
}

const char*
DisplayScale::FindDotsPerInch(const char* resources, size_t* length)
{
	static constexpr const char kName[] = "Xft.dpi";
	for (const char* line = resources; line != nullptr && *line != '\0';) {
		const char* next = strchr(line, '\n');
		const char* end = next != nullptr ? next : line + strlen(line);
		const char* at = line;
		while (at < end && (*at == ' ' || *at == '\t'))
			at++;
		// Strictly longer than the name, so a character is left for the colon.
		if ((size_t)(end - at) > sizeof kName - 1 && strncmp(at, kName, sizeof kName - 1) == 0) {
			at += sizeof kName - 1;
			while (at < end && (*at == ' ' || *at == '\t'))
				at++;
			if (at < end && *at == ':') {
				at++;
				while (at < end && (*at == ' ' || *at == '\t'))
					at++;
				*length = (size_t)(end - at);
				// The value is not terminated at its end; only *length marks where the line stops.
				return at;
			}
		}
		line = next != nullptr ? next + 1 : nullptr;
	}
	return nullptr;
}

BRect
DisplayScale::ToPixels(BRect frame, int32 scale)
{
	if (scale == 1)
		return frame;
	// At scale 2, units 0 to 9 become pixels 0 to (9 + 1) * 2 - 1 = 19.
	float s = (float)scale;
	return BRect(frame.left * s, frame.top * s, (frame.right + 1) * s - 1,
		(frame.bottom + 1) * s - 1);
}

BRect
DisplayScale::FromPixels(BRect frame, int32 scale)
{
	if (scale == 1)
		return frame;
	float s = (float)scale;
	return BRect(frame.left / s, frame.top / s, (frame.right + 1) / s - 1,
		(frame.bottom + 1) / s - 1);
}

BPoint
DisplayScale::FromPixels(BPoint point, int32 scale)
{
	if (scale == 1)
		return point;
	return BPoint(point.x / (float)scale, point.y / (float)scale);
}

int32
DisplayScale::Pixel(float units, int32 scale)
{
	// At scale 1 a place is cut to its pixel, as windows always took it.
	if (scale == 1)
		return (int32)units;
	// Floor rounds halves upward on both sides of zero: at scale 2, 1.25 gives 3 and -0.75 gives
	// -1.
	return (int32)floorf(units * (float)scale + 0.5f);
}
