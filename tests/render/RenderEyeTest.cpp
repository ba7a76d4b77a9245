// The render-eye tool: its arguments, and the picture it writes against the
// same eye drawn here.
#include <gtest/gtest.h>

#include <png.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "CanvasPixels.h"
#include "ChildProcess.h"
#include "EyeGeometry.h"
#include "Screen.h"
#include "ScreenCapture.h"
#include "TemporaryHome.h"
#include "shape.h"

namespace {

// Runs the tool with its output captured; it is killed after 20 s.
ChildResult
run_tool(std::vector<std::string> args)
{
	// The vector is the function's own copy, so the caller's arguments stay as they were; the
	// program path has to come first, ahead of them.
	args.insert(args.begin(), RENDER_EYE_PATH);
	return ChildProcess::Run(args);
}

// Pixels are packed three bytes each, row after row with no padding, so pixel (x, y) starts at (y
// * width + x) * 3.
struct Picture {
	uint32 width = 0;
	uint32 height = 0;
	std::vector<uint8> rgb;
};

bool
read_png(const std::string& path, Picture* picture)
{
	png_image image;
	// libpng's simplified reader requires a zeroed structure with its version set before the first
	// call.
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_file(&image, path.c_str()))
		return false;
	// The format must be set before PNG_IMAGE_SIZE, which derives the byte count from it: 100 by
	// 100 pixels in RGB take 30000 bytes.
	image.format = PNG_FORMAT_RGB;
	picture->width = image.width;
	picture->height = image.height;
	picture->rgb.resize(PNG_IMAGE_SIZE(image));
	if (!png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr)) {
		png_image_free(&image);
		return false;
	}
	return true;
}

// Each row is a whole command line after the program name. "0.5x" starts with a valid number, and
// strtof would accept "nan" and "inf", so a plain conversion without further checks would let
// these through.
const std::vector<std::string> kBadArguments[] = {
	{},
	{"0", "0", "0"},
	{"0", "0", "0", "a.png", "extra"},
	{"zero", "0", "0", "a.png"},
	{"0", "0.5x", "0", "a.png"},
	{"0", "0", "nan", "a.png"},
	{"0", "0", "inf", "a.png"},
	{"--scale", "0", "0", "0", "0", "a.png"},
	{"--scale", "33", "0", "0", "0", "a.png"},
	{"--scale", "2.5", "0", "0", "0", "a.png"},
	{"--scale"},
	{"0", "0", "0", ""},
};

TEST(RenderEye, BadArgumentsGiveAUsageLineAndFail)
{
	TemporaryHome dir;
	for (const std::vector<std::string>& args : kBadArguments) {
		ChildResult result = run_tool(args);
		std::string shown;
		for (const std::string& a : args)
			shown += "'" + a + "' ";
		// The expectations don't stop the loop, so one run reports every bad row; the quotes in
		// the text make an empty argument visible.
		EXPECT_GT(result.exitCode, 0) << shown;
		EXPECT_NE(result.err.find("usage: render-eye"), std::string::npos) << shown;
	}
}

TEST(RenderEye, UnwritableOutputFailsWithAMessage)
{
	TemporaryHome dir;
	// The arguments are well formed, and the test doesn't create the directory "missing", so the
	// failure comes from writing the file.
	ChildResult result = run_tool({"0", "0", "0", dir.In("missing/eye.png")});
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_NE(result.err.find("eye.png"), std::string::npos);
}

struct PictureCase {
	float roll, pitch, yaw;
	int32 scale;
};

const PictureCase kPictures[] = {
	{0, 0, 0, 1},
	{0, 0.5f, -0.52f, 4},
	{1.2f, -0.3f, 0.8f, 2},
};

TEST(RenderEye, WritesTheEyeAsTheRendererDrawsItThroughThePalette)
{
	TemporaryHome dir;
	BScreen screen;
	for (const PictureCase& c : kPictures) {
		std::string path = dir.In("eye.png");
		std::vector<std::string> args = {"--scale", std::to_string(c.scale),
			std::to_string(c.roll), std::to_string(c.pitch), std::to_string(c.yaw), path};
		ChildResult result = run_tool(args);
		ASSERT_EQ(result.exitCode, 0) << result.err;

		T3d canvas(BRect(0, 0, 99, 99), B_FOLLOW_NONE, 100, 100);
		auto shape = std::make_unique<TShape>(&canvas);
		add_eye(shape.get(), 0, 0, 0, 100);
		// The angles are parsed back from the strings the tool received, since std::to_string
		// keeps only six decimals and the unrounded floats could draw a different eye.
		shape->draw(std::stof(args[2]), std::stof(args[3]), std::stof(args[4]), 49.5f, 49.5f);

		Picture picture;
		ASSERT_TRUE(read_png(path, &picture));
		// The size is asserted before the loops, which index both the picture and the canvas by
		// it.
		ASSERT_EQ(picture.width, 100u * c.scale);
		ASSERT_EQ(picture.height, 100u * c.scale);
		for (uint32 y = 0; y < picture.height; y++)
			for (uint32 x = 0; x < picture.width; x++) {
				// Integer division maps each scale by scale block to one canvas pixel: at scale 4,
				// picture columns 4 to 7 all read canvas column 1. The canvas holds palette
				// indices, hence the lookup.
				rgb_color want = screen.ColorForIndex(pixel_at(canvas, x / c.scale, y / c.scale));
				const uint8* got = &picture.rgb[(y * picture.width + x) * 3];
				ASSERT_EQ(got[0], want.red) << x << ", " << y;
				ASSERT_EQ(got[1], want.green) << x << ", " << y;
				ASSERT_EQ(got[2], want.blue) << x << ", " << y;
			}
	}
}

// The icons that the install puts in the icon theme are kept in the tree
// (app/icons), so that a build runs none of its programs; they must be
// what render-eye draws, pixel for pixel, alpha included.
TEST(RenderEye, TheKeptIconsAreWhatTheRendererDraws)
{
	TemporaryHome dir;
	for (int side : {VISTREL_ICON_SIDES}) {
		SCOPED_TRACE(std::to_string(side) + " px");
		std::string drawn = dir.In("icon.png");
		ChildResult result = run_tool({"--icon", std::to_string(side), drawn});
		ASSERT_EQ(result.exitCode, 0) << result.err;
		std::string kept = std::string(VISTREL_ICONS_DIR) + "/" + std::to_string(side) + "x"
			+ std::to_string(side) + "/vistrel.png";
		int drawnWidth = 0, drawnHeight = 0, keptWidth = 0, keptHeight = 0;
		std::vector<uint32_t> drawnPixels, keptPixels;
		ASSERT_TRUE(ScreenCapture::ReadPng(drawn, &drawnWidth, &drawnHeight, &drawnPixels));
		ASSERT_TRUE(ScreenCapture::ReadPng(kept, &keptWidth, &keptHeight, &keptPixels)) << kept;
		// The pixel vectors carry no width, and 1024 pixels could be 32 by 32 or 16 by 64, so the
		// sides are checked separately.
		EXPECT_EQ(keptWidth, side);
		EXPECT_EQ(keptHeight, side);
		EXPECT_EQ(keptPixels, drawnPixels) << "draw it anew: render-eye --icon " << side << " "
										   << kept;
	}
}

} // namespace
