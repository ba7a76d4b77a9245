// Well-known directories from the XDG variables, with and without create.
#include "FindDirectory.h"
#include "Path.h"
#include "TempTree.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

namespace {

// Sets variables for one test and puts back what was there before.
class FindDirectory : public TempTree {
protected:
	void TearDown() override
	{
		// Undone newest first, because a test may set one variable many times.
		// UserDirectoriesFallBackBelowHome sets XDG_CONFIG_HOME eight times; only the first of
		// those entries holds the value from before the test, so it has to be written last.
		for (auto it = fSaved.rbegin(); it != fSaved.rend(); ++it) {
			if (it->second)
				setenv(it->first.c_str(), it->second->c_str(), 1);
			else
				unsetenv(it->first.c_str());
		}
		TempTree::TearDown();
	}

	void Set(const char* name, const char* value)
	{
		const char* old = getenv(name);
		// The old value is copied before the environment changes, since setenv() may invalidate
		// the pointer getenv() gave. nullopt keeps "was unset" apart from "was empty", so
		// TearDown() can unset the variable again.
		fSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
		if (value != nullptr)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}

	// A failure comes back as text such as "status -1", which equals no absolute path, so a failed
	// lookup shows its code in the EXPECT_EQ message.
	std::string Find(directory_which which, bool create = false)
	{
		BPath path;
		status_t status = find_directory(which, &path, create);
		if (status != B_OK)
			return "status " + std::to_string(status);
		return path.Path();
	}

	static bool IsDirectory(const std::string& path)
	{
		struct stat status;
		return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
	}

	std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};

TEST_F(FindDirectory, UserSettingsFollowXdgConfigHomeAndCreateMakesIt)
{
	// Two parent levels are missing as well, so create has to make the whole chain.
	std::string config = In("deep/er/config");
	Set("XDG_CONFIG_HOME", config.c_str());
	EXPECT_EQ(Find(B_USER_SETTINGS_DIRECTORY), config);
	EXPECT_FALSE(IsDirectory(config));

	EXPECT_EQ(Find(B_USER_SETTINGS_DIRECTORY, true), config);
	EXPECT_TRUE(IsDirectory(config));
	// Once there, create has nothing left to do.
	EXPECT_EQ(Find(B_USER_SETTINGS_DIRECTORY, true), config);
}

TEST_F(FindDirectory, UserDirectoriesFallBackBelowHome)
{
	Set("HOME", In("home").c_str());
	struct Case {
		directory_which which;
		const char* variable;
		const char* belowHome;
	};
	const Case cases[] = {
		{B_USER_SETTINGS_DIRECTORY, "XDG_CONFIG_HOME", "/.config"},
		{B_USER_CONFIG_DIRECTORY, "XDG_CONFIG_HOME", "/.config"},
		{B_USER_DATA_DIRECTORY, "XDG_DATA_HOME", "/.local/share"},
	};
	// Each case ends with its variable set, so the next one must start by unsetting it: the first
	// two share XDG_CONFIG_HOME.
	for (const Case& c : cases) {
		std::string fallback = In("home") + c.belowHome;
		Set(c.variable, nullptr);
		EXPECT_EQ(Find(c.which), fallback) << c.variable << " unset";
		Set(c.variable, "");
		EXPECT_EQ(Find(c.which), fallback) << c.variable << " empty";
		Set(c.variable, "relative/dir");
		EXPECT_EQ(Find(c.which), fallback) << c.variable << " relative";
		Set(c.variable, In("own").c_str());
		EXPECT_EQ(Find(c.which), In("own")) << c.variable << " set";
	}
	EXPECT_EQ(Find(B_USER_DIRECTORY), In("home"));
}

TEST_F(FindDirectory, CommonSettingsTakeTheFirstAbsoluteXdgConfigDir)
{
	struct Case {
		const char* value;
		std::string expected;
	};
	// Empty, relative and "%A/" elements are skipped. "relative:" splits into a relative and an
	// empty element, which leaves no candidate, hence the default.
	const Case cases[] = {
		{nullptr, "/etc/xdg"},
		{"", "/etc/xdg"},
		{"/first:/second", "/first"},
		{"relative:/second", "/second"},
		{":/after/empty", "/after/empty"},
		{"only/relative", "/etc/xdg"},
		{"%A/app:/second", "/second"},
		{"relative:", "/etc/xdg"},
	};
	for (const Case& c : cases) {
		Set("XDG_CONFIG_DIRS", c.value);
		EXPECT_EQ(Find(B_COMMON_SETTINGS_DIRECTORY), c.expected) << (c.value ? c.value : "unset");
	}
}

TEST_F(FindDirectory, CreateThroughAFileFails)
{
	MakeFile("file");
	Set("XDG_CONFIG_HOME", In("file/config").c_str());
	BPath path;
	// Called directly, since Find() would turn the status into text.
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_NOT_A_DIRECTORY);
}

TEST_F(FindDirectory, BadArgumentsAreRefused)
{
	BPath path;
	EXPECT_EQ(find_directory(directory_which(12345), &path), B_BAD_VALUE);
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, nullptr), B_BAD_VALUE);
}

} // namespace
