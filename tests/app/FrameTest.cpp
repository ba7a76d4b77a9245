// The remembered window frame: the program's main window, run from the
// program's image by frame-host under a settings directory of the test's
// own, opens where the settings file says and writes its frame back when it
// is closed.
#include "ChildProcess.h"
#include "Files.h"
#include "ProgramSettings.h"
#include "Rect.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kHostTimeoutMs = 20000;

struct HostRun {
	int exitCode = -1;
	std::string output;
};

// Runs frame-host on the headless display with $XDG_CONFIG_HOME set to
// config, bounded in time.
HostRun
run_host(const std::string& config, const std::vector<std::string>& args)
{
	std::vector<std::string> argv = {FRAME_HOST_PATH};
	argv.insert(argv.end(), args.begin(), args.end());
	ChildProcess host(argv, {"XDG_CONFIG_HOME=" + config, "VISTREL_DISPLAY=headless"});
	HostRun run;
	if (!host.Start()) {
		ADD_FAILURE() << "frame-host did not start";
		return run;
	}
	ChildResult result = host.Wait(kHostTimeoutMs);
	EXPECT_FALSE(result.timedOut) << "frame-host did not end in time";
	run.exitCode = result.exitCode;
	run.output = result.out;
	return run;
}

// The frame that a run printed first: where the window opened. A run that
// printed none fails the test.
BRect
opened_frame(const std::string& output)
{
	BRect frame(NAN, NAN, NAN, NAN);
	if (sscanf(output.c_str(), "frame %f %f %f %f", &frame.left, &frame.top, &frame.right,
			&frame.bottom)
		!= 4)
		ADD_FAILURE() << "no frame printed: " << output;
	return frame;
}

BRect
opened_frame(const HostRun& run)
{
	return opened_frame(run.output);
}

class FrameTest : public ::testing::Test {
protected:
	void WriteEntry(type_code type, const void* data, ssize_t size)
	{
		ASSERT_TRUE(WriteFrameEntry(fHome, type, data, size));
	}
	bool SavedFrame(BRect* frame) { return ::SavedFrame(fHome, frame); }

	TemporaryHome fHome;
	const std::string fConfig = fHome.UserSettings();
};

TEST_F(FrameTest, TheFirstRunOpensAt100And100AndSavesTheFrameOnClose)
{
	HostRun run = run_host(fConfig, {});
	EXPECT_EQ(run.exitCode, 0) << run.output;
	EXPECT_EQ(opened_frame(run), BRect(100, 100, 305, 206));
	EXPECT_EQ(run.output.find("Cannot"), std::string::npos) << run.output;
	BRect saved;
	ASSERT_TRUE(SavedFrame(&saved));
	EXPECT_EQ(saved, BRect(100, 100, 305, 206));
}

TEST_F(FrameTest, TheNextRunOpensWhereTheWindowWasMovedTo)
{
	HostRun first = run_host(fConfig, {"--move", "321", "123"});
	ASSERT_EQ(first.exitCode, 0) << first.output;
	BRect saved;
	ASSERT_TRUE(SavedFrame(&saved));
	EXPECT_EQ(saved, BRect(321, 123, 526, 229));

	HostRun second = run_host(fConfig, {});
	EXPECT_EQ(opened_frame(second), BRect(321, 123, 526, 229));
}

struct EntryCase {
	const char* what;
	type_code type;
	std::vector<float> values;
	BRect opened;
};

// Saved entries of every shape, and where the window opens for each. Only
// the left and top of an entry move the window; its size stays 205 × 106.
const EntryCase kEntries[] = {
	{"a saved frame", B_RECT_TYPE, {300, 200, 505, 306}, BRect(300, 200, 505, 306)},
	{"a frame of another size", B_RECT_TYPE, {300, 200, 400, 250}, BRect(300, 200, 505, 306)},
	{"4 bytes", B_RECT_TYPE, {50}, BRect(50, 0, 255, 106)},
	{"20 bytes", B_RECT_TYPE, {10, 20, 30, 40, 99}, BRect(10, 20, 215, 126)},
	{"another type", B_INT32_TYPE, {300, 200, 505, 306}, BRect(100, 100, 305, 206)},
	{"a position that is no number", B_RECT_TYPE, {NAN, 200, 505, 306}, BRect(100, 100, 305, 206)},
	{"a position no screen can hold", B_RECT_TYPE, {1e30f, 200, 505, 306},
		BRect(100, 100, 305, 206)},
	// The headless screen is 1280 × 1024, one monitor: a window that would
	// show nowhere opens where it is built, one that shows in part stays.
	{"a position wholly off the screen", B_RECT_TYPE, {-500, 3000, -295, 3106},
		BRect(100, 100, 305, 206)},
	{"a position just right of the screen", B_RECT_TYPE, {1280, 200, 1485, 306},
		BRect(100, 100, 305, 206)},
	{"a position with one column on the screen", B_RECT_TYPE, {1279, 200, 1484, 306},
		BRect(1279, 200, 1484, 306)},
	{"a position partly above and left of the screen", B_RECT_TYPE, {-200, -100, 5, 6},
		BRect(-200, -100, 5, 6)},
	{"a position beyond 16 bits", B_RECT_TYPE, {65936, 100, 66141, 206},
		BRect(100, 100, 305, 206)},
	{"a position of a billion", B_RECT_TYPE, {1e9f, 100, 1e9f + 205, 206},
		BRect(100, 100, 305, 206)},
	{"a position below the 16-bit range", B_RECT_TYPE, {-32769, 100, -32564, 206},
		BRect(100, 100, 305, 206)},
	// At the nearest pixel, halves up.
	{"a position that is no whole number", B_RECT_TYPE, {300.5f, 200.25f, 505.5f, 306.25f},
		BRect(301, 200, 506, 306)},
	{"a position just below a half", B_RECT_TYPE, {-10.49f, 99.75f, 195, 206},
		BRect(-10, 100, 195, 206)},
};

class FrameEntryTest : public FrameTest, public testing::WithParamInterface<EntryCase> {};

TEST_P(FrameEntryTest, OpensTheWindowWhereTheEntrySays)
{
	const EntryCase& entry = GetParam();
	WriteEntry(entry.type, entry.values.data(), (ssize_t)(entry.values.size() * sizeof(float)));
	HostRun run = run_host(fConfig, {});
	EXPECT_EQ(run.exitCode, 0) << run.output;
	EXPECT_EQ(opened_frame(run), entry.opened) << entry.what;
	// Closing replaces the entry by the window's frame.
	BRect saved;
	ASSERT_TRUE(SavedFrame(&saved)) << entry.what;
	EXPECT_EQ(saved, entry.opened) << entry.what;
}

INSTANTIATE_TEST_SUITE_P(Entries, FrameEntryTest, testing::ValuesIn(kEntries));

TEST_F(FrameTest, ASaveThatFailsIsReportedAndTheProgramStillQuits)
{
	HostRun run = run_host(fConfig, {"--break-save"});
	EXPECT_EQ(run.exitCode, 0) << run.output;
	EXPECT_NE(run.output.find("\nCannot save settings\n"), std::string::npos) << run.output;
	EXPECT_EQ(run.output.find("Cannot set frame"), std::string::npos) << run.output;
}

// Damaged settings: a length of 64, then "VMSG" and nothing more; and a
// length of 16 with the same.
const std::string kDamaged(std::string("\x40\0\0\0VMSG", 8));
const std::string kOtherDamaged(std::string("\x10\0\0\0VMSG", 8));

std::string
moved_line(const std::string& path, const std::string& aside)
{
	return "Settings file " + path + " was damaged; moved it to " + aside
		+ " and started afresh.\n";
}

// A damaged settings file is moved aside to a name beside it that says what
// it is, never over an earlier one, with its bytes and its mode; the
// program says so in one line naming both files, opens with its defaults
// and saves its frame at close as on a first run. The next run opens there.
TEST_F(FrameTest, ADamagedSettingsFileIsMovedAsideAndTheFrameIsSavedAgain)
{
	std::string path = fHome.SetPath(kProgramApp, kProgramSet);
	struct Round {
		const std::string& bytes;
		std::string aside;
	} rounds[] = {{kDamaged, path + ".damaged"}, {kOtherDamaged, path + ".damaged.1"}};
	for (const Round& round : rounds) {
		SCOPED_TRACE(round.aside);
		ASSERT_TRUE(WriteFile(path, round.bytes));
		ASSERT_EQ(chmod(path.c_str(), 0640), 0);
		HostRun run = run_host(fConfig, {"--move", "321", "123"});
		EXPECT_EQ(run.exitCode, 0) << run.output;
		std::string line = moved_line(path, round.aside);
		ASSERT_TRUE(run.output.starts_with(line)) << run.output;
		EXPECT_EQ(opened_frame(run.output.substr(line.size())), BRect(100, 100, 305, 206));
		EXPECT_EQ(run.output.find("damaged", line.size()), std::string::npos) << run.output;
		EXPECT_EQ(run.output.find("Cannot"), std::string::npos) << run.output;
		EXPECT_EQ(ReadFile(round.aside), round.bytes);
		struct stat info;
		ASSERT_EQ(stat(round.aside.c_str(), &info), 0);
		EXPECT_EQ(info.st_mode & 07777, 0640u);
		BRect saved;
		ASSERT_TRUE(SavedFrame(&saved));
		EXPECT_EQ(saved, BRect(321, 123, 526, 229));
	}
	// The first file kept aside is still there as it was.
	EXPECT_EQ(ReadFile(path + ".damaged"), kDamaged);
	EXPECT_EQ(DirectoryEntries(fHome.AppDir(kProgramApp)),
		(std::vector<std::string>{"settings", "settings.damaged", "settings.damaged.1"}));

	HostRun next = run_host(fConfig, {});
	EXPECT_EQ(opened_frame(next), BRect(321, 123, 526, 229));
	EXPECT_EQ(next.output.find("damaged"), std::string::npos) << next.output;
}

// A damaged file that is not the store's plain file, here a link the user
// made to a file elsewhere, is left as it is: the program says so once,
// with the file and the command that removes it, opens with its defaults
// and cannot set its frame at close, writing nothing.
TEST_F(FrameTest, ADamagedSettingsFileThatIsALinkIsReportedAndLeftAlone)
{
	std::string path = fHome.SetPath(kProgramApp, kProgramSet);
	std::string elsewhere = fHome.In("my-settings");
	ASSERT_TRUE(WriteFile(elsewhere, kDamaged));
	ASSERT_TRUE(WriteFile(path, ""));
	ASSERT_EQ(unlink(path.c_str()), 0);
	ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);

	HostRun run = run_host(fConfig, {"--move", "321", "123"});
	EXPECT_EQ(run.exitCode, 0) << run.output;
	std::string line = "Settings file " + path + " is damaged and stays so (it is not a regular "
		"file); going on with defaults. To mend it: prefsctl remove-set x-vnd.quarnel-Vistrel "
		"settings\n";
	ASSERT_TRUE(run.output.starts_with(line)) << run.output;
	EXPECT_EQ(opened_frame(run.output.substr(line.size())), BRect(100, 100, 305, 206));
	EXPECT_NE(run.output.find("\nCannot set frame\n"), std::string::npos) << run.output;
	EXPECT_EQ(ReadFile(elsewhere), kDamaged);
	EXPECT_EQ(DirectoryEntries(fHome.AppDir(kProgramApp)), std::vector<std::string>{"settings"});
}

// When an external add-on serves the store, its damage is its own: the
// program says so without naming a file and moves nothing, not even a
// damaged file where the store's own code would keep the set.
TEST_F(FrameTest, ASetThatAnAddOnFindsDamagedIsLeftToTheAddOn)
{
	std::string root = fHome.In("addon");
	// Where the add-on of prefsctl's tests keeps the set, its names escaped.
	std::string addOnFile = root + "/user/x-vnd%2equarnel-Vistrel/settings";
	ASSERT_TRUE(WriteFile(addOnFile, "not the add-on's format"));
	std::string path = fHome.SetPath(kProgramApp, kProgramSet);
	ASSERT_TRUE(WriteFile(path, kDamaged));

	ChildProcess host({FRAME_HOST_PATH},
		{"VISTREL_DISPLAY=headless", std::string("LIBRARY_PATH=") + ADDON_STORE,
			"ADDON_STORE_ROOT=" + root});
	ASSERT_TRUE(host.Start());
	ChildResult result = host.Wait(kHostTimeoutMs);
	EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
	EXPECT_TRUE(
		result.out.starts_with("The preferences add-on finds the settings set "
							   "\"settings\" damaged; going on with defaults.\nframe "))
		<< result.out;
	EXPECT_NE(result.out.find("\nCannot set frame\n"), std::string::npos) << result.out;
	EXPECT_EQ(ReadFile(addOnFile), "not the add-on's format");
	EXPECT_EQ(ReadFile(path), kDamaged);
	EXPECT_EQ(DirectoryEntries(fHome.AppDir(kProgramApp)), std::vector<std::string>{"settings"});
}

// Two programs that start at once with the damaged file (the program and a
// replicant host, say) keep one copy of it between them: the one that moves
// it says so, the other loads the fresh set, and neither moves the other's
// fresh file aside.
TEST_F(FrameTest, TwoProgramsStartingAtOnceKeepOneCopyOfTheDamagedFile)
{
	std::string path = fHome.SetPath(kProgramApp, kProgramSet);
	for (int round = 0; round < 5; round++) {
		SCOPED_TRACE(round);
		ASSERT_TRUE(WriteFile(path, kDamaged));
		std::vector<std::unique_ptr<ChildProcess>> hosts;
		for (const char* x : {"321", "432"}) {
			hosts.push_back(std::make_unique<ChildProcess>(
				std::vector<std::string>{FRAME_HOST_PATH, "--move", x, "123"},
				std::vector<std::string>{"VISTREL_DISPLAY=headless"}));
		}
		for (auto& host : hosts)
			ASSERT_TRUE(host->Start());
		int moved = 0;
		for (auto& host : hosts) {
			ChildResult result = host->Wait(kHostTimeoutMs);
			EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
			moved += result.out.starts_with(moved_line(path, path + ".damaged"));
			EXPECT_EQ(result.out.find("Cannot"), std::string::npos) << result.out;
		}
		EXPECT_EQ(moved, 1);
		EXPECT_EQ(DirectoryEntries(fHome.AppDir(kProgramApp)),
			(std::vector<std::string>{"settings", "settings.damaged"}));
		EXPECT_EQ(ReadFile(path + ".damaged"), kDamaged);
		BRect saved;
		ASSERT_TRUE(SavedFrame(&saved));
		EXPECT_TRUE(saved.left == 321 || saved.left == 432) << saved.left;
		ASSERT_EQ(unlink((path + ".damaged").c_str()), 0);
	}
}

TEST_F(FrameTest, WithoutAUsableStoreTheWindowOpensAt100And100AndCannotSetItsFrame)
{
	// A settings directory that is a file: no set can be loaded.
	std::string file = fConfig + "/not-a-directory";
	int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
	ASSERT_GE(fd, 0);
	close(fd);
	HostRun run = run_host(file, {});
	EXPECT_EQ(run.exitCode, 0) << run.output;
	EXPECT_EQ(opened_frame(run), BRect(100, 100, 305, 206));
	EXPECT_NE(run.output.find("\nCannot set frame\n"), std::string::npos) << run.output;
}

}
