// render-eye: draws one eyeball as an eye view draws it, into a 100 × 100
// canvas in no window, and writes the canvas through the screen palette as a
// PNG file; at a scale N the eye is rendered at N times the size, as an eye
// view renders it on a screen of scale N (up to 6; beyond, at the largest
// scale up to 6 that divides N, each pixel then a square); or draws the
// program's icon, that eye on a transparent background, SIDE pixels square
// (see EyeIcon).
//
//   render-eye [--scale N] ROLL PITCH YAW OUT.png
//   render-eye --icon SIDE OUT.png
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "Bitmap.h"
#include "EyeIcon.h"
#include "PngImage.h"
#include "Screen.h"
#include "t3d.h"

namespace {

constexpr int32 kCanvasSize = kEyePictureSide;
constexpr long kMaxScale = 32;
constexpr long kMaxIconSide = 1024;

// Returns the exit status for bad input, so callers can return its result. A null message prints
// the usage lines alone.
int
usage(const char* message)
{
	if (message != nullptr)
		fprintf(stderr, "render-eye: %s\n", message);
	fputs(
		"usage: render-eye [--scale N] ROLL PITCH YAW OUT.png\n"
		"       render-eye --icon SIDE OUT.png\n"
		"  ROLL, PITCH, YAW: angles in radians; N: 1 to 32 (default 1); SIDE: 1 to 1024\n",
		stderr);
	return 2;
}

bool
parse_angle(const char* text, float* angle)
{
	char* end = nullptr;
	errno = 0;
	float value = strtof(text, &end);
	// "1.5x" stops at the x and an empty text at its start, so both are refused. "inf" and "nan"
	// are read without an error, which is why isfinite is needed.
	if (end == text || *end != '\0' || errno != 0 || !isfinite(value))
		return false;
	*angle = value;
	return true;
}

bool
parse_count(const char* text, long most, int32* count)
{
	char* end = nullptr;
	errno = 0;
	long value = strtol(text, &end, 10);
	// Both limits are allowed: with most = 32, "1" and "32" pass, "0" and "33" do not. The
	// callers' limits are small enough for the cast to int32 to lose nothing.
	if (end == text || *end != '\0' || errno != 0 || value < 1 || value > most)
		return false;
	*count = (int32)value;
	return true;
}

int
write_png(const PngImage& image, const char* path)
{
	std::string error;
	if (image.Write(path, &error) != B_OK) {
		fprintf(stderr, "render-eye: %s\n", error.c_str());
		return 1;
	}
	return 0;
}

int
draw_icon(const char* sideText, const char* path)
{
	int32 side = 0;
	if (!parse_count(sideText, kMaxIconSide, &side))
		return usage("--icon needs a whole number from 1 to 1024");
	if (path[0] == '\0')
		return usage("no output file");
	std::unique_ptr<BBitmap> icon(draw_eye_icon(side));
	if (icon == nullptr) {
		fputs("render-eye: out of memory\n", stderr);
		return 1;
	}
	PngImage image(side, side, true);
	const uint8* bits = static_cast<const uint8*>(icon->Bits());
	for (int32 y = 0; y < side; y++) {
		for (int32 x = 0; x < side; x++) {
			// Rows are stepped by BytesPerRow, since a bitmap's rows may be padded beyond 4 * side
			// bytes.
			const uint8* p = bits + (size_t)y * icon->BytesPerRow() + 4 * (size_t)x;
			// The bitmap holds blue, green, red, alpha in that order, so the first and third bytes
			// change places.
			image.SetPixel(x, y, rgb_color{p[2], p[1], p[0], p[3]});
		}
	}
	return write_png(image, path);
}

} // namespace

int
main(int argc, char** argv)
{
	if (argc >= 2 && strcmp(argv[1], "--icon") == 0) {
		if (argc != 4)
			return usage(nullptr);
		return draw_icon(argv[2], argv[3]);
	}
	int32 scale = 1;
	int next = 1;
	if (next < argc && strcmp(argv[next], "--scale") == 0) {
		if (next + 1 >= argc || !parse_count(argv[next + 1], kMaxScale, &scale))
			return usage("--scale needs a whole number from 1 to 32");
		next += 2;
	}
	if (argc - next != 4)
		return usage(nullptr);
	float angles[3];
	for (int i = 0; i < 3; i++)
		if (!parse_angle(argv[next + i], &angles[i]))
			return usage((std::string("not an angle: ") + argv[next + i]).c_str());
	const char* path = argv[next + 3];
	if (path[0] == '\0')
		return usage("no output file");

	// Rendered at the scale as an eye view renders at the display's scale;
	// beyond what the renderer serves, at the largest scale it serves that
	// divides the one asked for, each pixel then a square of pixels.
	int32 rendered = scale;
	while (rendered > T3d::kMaxPixelScale || scale % rendered != 0)
		rendered--;
	std::vector<uint8> indices;
	if (draw_eye(angles[0], angles[1], angles[2], &indices, rendered) != B_OK) {
		fputs("render-eye: out of memory\n", stderr);
		return 1;
	}

	BScreen screen;
	const int32 side = kCanvasSize * rendered;
	const int32 blowUp = scale / rendered;
	PngImage image(kCanvasSize * scale, kCanvasSize * scale);
	for (int32 y = 0; y < kCanvasSize * scale; y++)
		for (int32 x = 0; x < kCanvasSize * scale; x++)
			image.SetPixel(x, y,
				screen.ColorForIndex(indices[(size_t)(y / blowUp) * side + x / blowUp]));
	return write_png(image, path);
}
