// prefsctl watch: a line per entry added, changed or removed by another
// process, a set followed when it is removed and made again, and the end
// of the watch at a signal or when the set is removed for good.
#include "ChildProcess.h"
#include "Files.h"
#include "Prefsctl.h"
#include "TemporaryHome.h"

#include "libprefs.h"

#include <gtest/gtest.h>

#include <memory>
#include <signal.h>
#include <unistd.h>

namespace {

const char kApp[] = "x-vnd.test-Watch";

class PrefsctlWatchTest : public testing::Test {
protected:
	void SetUp() override
	{
		ChildResult made = Prefsctl({"set", kApp, "settings", "n", "LONG", "0"}, fEnvironment);
		ASSERT_EQ(made.exitCode, 0) << made.err;
	}

	// A watch that looks every second.
	std::unique_ptr<ChildProcess> StartWatch()
	{
		auto watch = std::make_unique<ChildProcess>(std::vector<std::string>{PREFSCTL, "watch",
														kApp, "settings"},
			Environment({"POLL_INTERVAL=1"}));
		EXPECT_TRUE(watch->Start());
		return watch;
	}

	// Waits up to three looks for the line; lines before it must be
	// among the allowed ones.
	bool Expect(ChildProcess* watch, const std::string& wanted,
		const std::vector<std::string>& allowed = {})
	{
		std::string line;
		while (watch->ReadLine(&line, 3000)) {
			if (line == wanted)
				return true;
			bool known = false;
			for (const std::string& other : allowed)
				known |= line == other;
			EXPECT_TRUE(known) << "unexpected line: " << line;
		}
		ADD_FAILURE() << "no line: " << wanted;
		return false;
	}

	// Changes n through another process until the watch reports it: the
	// first changes may come before the watch's first look, which is what
	// it compares the next look with.
	bool Synchronise(ChildProcess* watch)
	{
		for (int attempt = 0; attempt < 10; attempt++) {
			ChildResult saved = Prefsctl(
				{"set", kApp, "settings", "n", "LONG", std::to_string(++fValue)}, fEnvironment);
			EXPECT_EQ(saved.exitCode, 0) << saved.err;
			std::string wanted = "changed\tn\tLONG\t" + std::to_string(fValue);
			std::string line;
			while (watch->ReadLine(&line, 1500)) {
				if (line == wanted)
					return true;
				// A report of an earlier value that came late.
				EXPECT_TRUE(line.starts_with("changed\tn\tLONG\t")) << line;
			}
		}
		return false;
	}

	// The environment of the programs, with more entries.
	std::vector<std::string> Environment(std::vector<std::string> more) const
	{
		more.insert(more.begin(), fEnvironment.begin(), fEnvironment.end());
		return more;
	}

	TemporaryHome fSettings;
	int fValue = 0;
	// What the programs' environment changes: nothing for the store's own
	// code.
	std::vector<std::string> fEnvironment;
};

// The watch with an external add-on that keeps its own files
// (AddOnStore.cpp) serving the store: it reads the sets through the add-on
// alone, and its interval from the environment.
class PrefsctlAddOnWatchTest : public PrefsctlWatchTest {
protected:
	PrefsctlAddOnWatchTest()
	{
		fEnvironment = {std::string("LIBRARY_PATH=") + ADDON_STORE,
			"ADDON_STORE_ROOT=" + fSettings.In("addon")};
	}
};

TEST_F(PrefsctlWatchTest, PrintsALinePerEntryAddedChangedOrRemoved)
{
	std::unique_ptr<ChildProcess> watch = StartWatch();
	ASSERT_TRUE(Synchronise(watch.get()));

	ASSERT_EQ(Prefsctl({"set", kApp, "settings", "tab\there", "CSTR", "\x1b]0;t\x07"}).exitCode,
		0);
	EXPECT_TRUE(Expect(watch.get(), "added\ttab\\there\tCSTR\t\\x1b]0;t\\x07"));
	ASSERT_EQ(Prefsctl({"set", kApp, "settings", "n", "LONG", "100"}).exitCode, 0);
	EXPECT_TRUE(Expect(watch.get(), "changed\tn\tLONG\t100"));
	ASSERT_EQ(Prefsctl({"delete", kApp, "settings", "n"}).exitCode, 0);
	EXPECT_TRUE(Expect(watch.get(), "removed\tn"));
	// A save that changes nothing is no change.
	ASSERT_EQ(Prefsctl({"set", kApp, "settings", "tab\\there", "CSTR", "\\x1b]0;t\\x07"}).exitCode,
		0);
	std::string line;
	EXPECT_FALSE(watch->ReadLine(&line, 2500)) << line;

	watch->Signal(SIGTERM);
	ChildResult result = watch->Wait(10000);
	EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST_F(PrefsctlWatchTest, FollowsASetRemovedAndMadeAgain)
{
	std::unique_ptr<ChildProcess> watch = StartWatch();
	ASSERT_TRUE(Synchronise(watch.get()));

	// Removed and made again at once by a program (this process) ...
	_PREFHandle* handle = nullptr;
	ASSERT_EQ(PREFInit(kApp, &handle), B_OK);
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(handle, "settings", true, &set), B_OK);
	ASSERT_EQ(PREFRemoveSet(set), B_OK);
	ASSERT_EQ(PREFLoadSet(handle, "settings", true, &set), B_OK);
	int32 value = 9;
	ASSERT_EQ(PREFSetData(set, "m", &value, sizeof(value), B_INT32_TYPE), B_OK);
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	ASSERT_EQ(PREFDisposeSet(&set), B_OK);
	ASSERT_EQ(PREFShutdown(handle), B_OK);
	EXPECT_TRUE(Expect(watch.get(), "added\tm\tLONG\t9"));
	EXPECT_TRUE(Expect(watch.get(), "removed\tn"));

	// ... and with half a look between the two by other processes: the
	// watch may or may not find it missing once, and follows it either way.
	ASSERT_EQ(Prefsctl({"remove-set", kApp, "settings"}).exitCode, 0);
	usleep(500000);
	ASSERT_EQ(Prefsctl({"set", kApp, "settings", "m", "LONG", "10"}).exitCode, 0);
	EXPECT_TRUE(Expect(watch.get(), "changed\tm\tLONG\t10"));

	watch->Signal(SIGINT);
	ChildResult result = watch->Wait(10000);
	EXPECT_FALSE(result.timedOut);
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_EQ(result.err, "");
}

TEST_F(PrefsctlWatchTest, EndsWhenTheSetIsRemovedForGood)
{
	std::unique_ptr<ChildProcess> watch = StartWatch();
	ASSERT_TRUE(Synchronise(watch.get()));
	ASSERT_EQ(Prefsctl({"remove-set", kApp, "settings"}).exitCode, 0);
	// Missing at one look and at the next: two seconds, and a little.
	ChildResult result = watch->Wait(10000);
	EXPECT_FALSE(result.timedOut);
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_EQ(result.out, "");
	EXPECT_EQ(result.err, "prefsctl: the set \"settings\" was removed\n");
}

TEST_F(PrefsctlWatchTest, EndsAtASignalWithoutAWord)
{
	for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
		SCOPED_TRACE(signal);
		std::unique_ptr<ChildProcess> watch = StartWatch();
		ASSERT_TRUE(Synchronise(watch.get()));
		watch->Signal(signal);
		ChildResult result = watch->Wait(10000);
		EXPECT_FALSE(result.timedOut);
		EXPECT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(result.err, "");
	}
}

TEST_F(PrefsctlAddOnWatchTest, PrintsTheChangesAndEndsWhenTheSetIsRemovedForGood)
{
	std::unique_ptr<ChildProcess> watch = StartWatch();
	ASSERT_TRUE(Synchronise(watch.get()));
	ASSERT_EQ(Prefsctl({"set", kApp, "settings", "m", "LONG", "7"}, fEnvironment).exitCode, 0);
	EXPECT_TRUE(Expect(watch.get(), "added\tm\tLONG\t7"));
	ASSERT_EQ(Prefsctl({"delete", kApp, "settings", "n"}, fEnvironment).exitCode, 0);
	EXPECT_TRUE(Expect(watch.get(), "removed\tn"));
	ASSERT_EQ(Prefsctl({"remove-set", kApp, "settings"}, fEnvironment).exitCode, 0);
	ChildResult result = watch->Wait(10000);
	EXPECT_FALSE(result.timedOut);
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_EQ(result.err, "prefsctl: the set \"settings\" was removed\n");
	// The store's own files were never made.
	EXPECT_EQ(FileTree(fSettings.UserSettings()), "");
}

}
