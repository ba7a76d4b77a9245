// render-eye: draws one eyeball as an eye view draws it, into a 100 × 100
// canvas in no window, and writes the canvas through the screen palette as a
// PNG file, each pixel scaled up N times.
//
//   render-eye [--scale N] ROLL PITCH YAW OUT.png
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "EyeGeometry.h"
#include "PngImage.h"
#include "Screen.h"
#include "shape.h"
#include "t3d.h"

namespace {

constexpr int32 kCanvasSize = 100;
constexpr long kMaxScale = 32;

int usage(const char* message)
{
	if (message != nullptr)
		fprintf(stderr, "render-eye: %s\n", message);
	fputs("usage: render-eye [--scale N] ROLL PITCH YAW OUT.png\n"
		"  ROLL, PITCH, YAW: angles in radians; N: 1 to 32 (default 1)\n", stderr);
	return 2;
}

bool parse_angle(const char* text, float* angle)
{
	char* end = nullptr;
	errno = 0;
	float value = strtof(text, &end);
	if (end == text || *end != '\0' || errno != 0 || !isfinite(value))
		return false;
	*angle = value;
	return true;
}

bool parse_scale(const char* text, int32* scale)
{
	char* end = nullptr;
	errno = 0;
	long value = strtol(text, &end, 10);
	if (end == text || *end != '\0' || errno != 0 || value < 1 || value > kMaxScale)
		return false;
	*scale = (int32)value;
	return true;
}

} // namespace

int main(int argc, char** argv)
{
	int32 scale = 1;
	int next = 1;
	if (next < argc && strcmp(argv[next], "--scale") == 0) {
		if (next + 1 >= argc || !parse_scale(argv[next + 1], &scale))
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

	T3d canvas(BRect(0, 0, kCanvasSize - 1, kCanvasSize - 1), B_FOLLOW_NONE, kCanvasSize,
		kCanvasSize);
	auto shape = std::make_unique<TShape>(&canvas);
	if (canvas.Bitmap() == nullptr) {
		fputs("render-eye: out of memory\n", stderr);
		return 1;
	}
	add_eye(shape.get(), 0, 0, 0, 100);
	canvas.clear();
	shape->draw(angles[0], angles[1], angles[2], kCanvasSize * 0.5f - 0.5f,
		kCanvasSize * 0.5f - 0.5f);

	BScreen screen;
	const BBitmap* bitmap = canvas.Bitmap();
	const uint8* bits = (const uint8*)bitmap->Bits();
	PngImage image(kCanvasSize * scale, kCanvasSize * scale);
	for (int32 y = 0; y < kCanvasSize * scale; y++)
		for (int32 x = 0; x < kCanvasSize * scale; x++)
			image.SetPixel(x, y,
				screen.ColorForIndex(bits[(y / scale) * bitmap->BytesPerRow() + x / scale]));

	std::string error;
	if (image.Write(path, &error) != B_OK) {
		fprintf(stderr, "render-eye: %s\n", error.c_str());
		return 1;
	}
	return 0;
}
