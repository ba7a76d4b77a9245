// prefsctl watch: a line per change of the set's file, until a signal or
// the file's removal ends it.
#include "ChildProcess.h"
#include "TempConfig.h"

#include "libprefs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

namespace {

const char kApp[] = "x-vnd.test-Watch";

class PrefsctlWatchTest : public testing::Test {
protected:
	void SetUp() override
	{
		ChildResult made = Prefsctl({"set", kApp, "settings", "n", "LONG", "0"});
		ASSERT_EQ(made.exitCode, 0) << made.err;
		// Every later save then changes the file's time.
		std::string path = fSettings.SetPath(kApp, "settings");
		struct timespec times[2] = {{time(nullptr) - 1000, 0}, {time(nullptr) - 1000, 0}};
		ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
	}

	ChildResult Prefsctl(std::vector<std::string> args)
	{
		args.insert(args.begin(), PREFSCTL);
		return ChildProcess::Run(args);
	}

	// Saves through another prefsctl until the watch reports it; the first
	// saves may come before the watch has taken its first look.
	bool ChangeUntilReported(ChildProcess* watch, int* value)
	{
		for (int attempt = 0; attempt < 10; attempt++) {
			ChildResult saved = Prefsctl({"set", kApp, "settings", "n", "LONG",
				std::to_string(++*value)});
			EXPECT_EQ(saved.exitCode, 0) << saved.err;
			std::string line;
			if (watch->ReadLine(&line, 1500)) {
				EXPECT_EQ(line, "settings: changed");
				return true;
			}
		}
		return false;
	}

	TempConfig fSettings;
};

TEST_F(PrefsctlWatchTest, PrintsALinePerChangeUntilInterrupted)
{
	for (int signal : {SIGINT, SIGTERM}) {
		SCOPED_TRACE(signal);
		ChildProcess watch({PREFSCTL, "watch", kApp, "settings"}, {"POLL_INTERVAL=1"});
		ASSERT_TRUE(watch.Start());
		int value = 0;
		ASSERT_TRUE(ChangeUntilReported(&watch, &value));
		watch.Signal(signal);
		ChildResult result = watch.Wait(10000);
		EXPECT_FALSE(result.timedOut);
		EXPECT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(result.err, "");
	}
}

TEST_F(PrefsctlWatchTest, EndsWhenTheSetIsRemoved)
{
	ChildProcess watch({PREFSCTL, "watch", kApp, "settings"}, {"POLL_INTERVAL=1"});
	ASSERT_TRUE(watch.Start());
	int value = 0;
	ASSERT_TRUE(ChangeUntilReported(&watch, &value));
	ASSERT_EQ(Prefsctl({"remove-set", kApp, "settings"}).exitCode, 0);
	ChildResult result = watch.Wait(10000);
	EXPECT_FALSE(result.timedOut);
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_EQ(result.err, "prefsctl: the set \"settings\" was removed\n");
}

}
