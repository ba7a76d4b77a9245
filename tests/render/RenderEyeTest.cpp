// The render-eye tool: its arguments, and the picture it writes against the
// same eye drawn here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "CanvasPixels.h"
#include "EyeGeometry.h"
#include "Screen.h"
#include "shape.h"

extern char** environ;

namespace {

// A scratch directory for one test, removed with what it holds.
class ScratchDir {
public:
	ScratchDir()
	{
		char pattern[] = "/tmp/render-eye-test.XXXXXX";
		if (mkdtemp(pattern) != nullptr)
			fPath = pattern;
	}
	~ScratchDir()
	{
		if (!fPath.empty())
			system(("rm -rf '" + fPath + "'").c_str());
	}
	std::string File(const char* name) const { return fPath + "/" + name; }
	bool Valid() const { return !fPath.empty(); }

private:
	std::string fPath;
};

struct RunResult {
	int exitCode = -1;
	std::string errors;
};

// Runs the tool with its standard error captured; it is killed after 20 s.
RunResult run_tool(const std::vector<std::string>& args, const ScratchDir& dir)
{
	RunResult result;
	std::string errorPath = dir.File("stderr");
	std::vector<char*> argv;
	argv.push_back((char*)RENDER_EYE_PATH);
	for (const std::string& a : args)
		argv.push_back((char*)a.c_str());
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(),
		O_WRONLY | O_CREAT | O_TRUNC, 0600);
	pid_t pid;
	int spawned = posix_spawn(&pid, RENDER_EYE_PATH, &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (spawned != 0)
		return result;

	int status = 0;
	for (int tries = 0; tries < 2000; tries++) {
		pid_t done = waitpid(pid, &status, WNOHANG);
		if (done == pid) {
			result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			break;
		}
		struct timespec pause = {0, 10 * 1000 * 1000};
		nanosleep(&pause, nullptr);
	}
	if (result.exitCode < 0) {
		kill(pid, SIGKILL);
		waitpid(pid, &status, 0);
	}

	FILE* errors = fopen(errorPath.c_str(), "r");
	if (errors != nullptr) {
		char buffer[512];
		size_t n;
		while ((n = fread(buffer, 1, sizeof(buffer), errors)) > 0)
			result.errors.append(buffer, n);
		fclose(errors);
	}
	return result;
}

struct Picture {
	uint32 width = 0;
	uint32 height = 0;
	std::vector<uint8> rgb;
};

bool read_png(const std::string& path, Picture* picture)
{
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_file(&image, path.c_str()))
		return false;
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
	ScratchDir dir;
	ASSERT_TRUE(dir.Valid());
	for (const std::vector<std::string>& args : kBadArguments) {
		RunResult result = run_tool(args, dir);
		std::string shown;
		for (const std::string& a : args)
			shown += "'" + a + "' ";
		EXPECT_GT(result.exitCode, 0) << shown;
		EXPECT_NE(result.errors.find("usage: render-eye"), std::string::npos) << shown;
	}
}

TEST(RenderEye, UnwritableOutputFailsWithAMessage)
{
	ScratchDir dir;
	ASSERT_TRUE(dir.Valid());
	RunResult result = run_tool({"0", "0", "0", dir.File("missing/eye.png")}, dir);
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_NE(result.errors.find("eye.png"), std::string::npos);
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
	ScratchDir dir;
	ASSERT_TRUE(dir.Valid());
	BScreen screen;
	for (const PictureCase& c : kPictures) {
		std::string path = dir.File("eye.png");
		std::vector<std::string> args = {"--scale", std::to_string(c.scale),
			std::to_string(c.roll), std::to_string(c.pitch), std::to_string(c.yaw), path};
		RunResult result = run_tool(args, dir);
		ASSERT_EQ(result.exitCode, 0) << result.errors;

		T3d canvas(BRect(0, 0, 99, 99), B_FOLLOW_NONE, 100, 100);
		auto shape = std::make_unique<TShape>(&canvas);
		add_eye(shape.get(), 0, 0, 0, 100);
		shape->draw(std::stof(args[2]), std::stof(args[3]), std::stof(args[4]), 49.5f, 49.5f);

		Picture picture;
		ASSERT_TRUE(read_png(path, &picture));
		ASSERT_EQ(picture.width, 100u * c.scale);
		ASSERT_EQ(picture.height, 100u * c.scale);
		for (uint32 y = 0; y < picture.height; y++)
			for (uint32 x = 0; x < picture.width; x++) {
				rgb_color want = screen.ColorForIndex(pixel_at(canvas, x / c.scale, y / c.scale));
				const uint8* got = &picture.rgb[(y * picture.width + x) * 3];
				ASSERT_EQ(got[0], want.red) << x << ", " << y;
				ASSERT_EQ(got[1], want.green) << x << ", " << y;
				ASSERT_EQ(got[2], want.blue) << x << ", " << y;
			}
	}
}

} // namespace
