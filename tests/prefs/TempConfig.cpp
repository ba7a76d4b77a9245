/*
 * Gives a test its own settings tree and points the two XDG variables into it, then restores the
 * saved variables and deletes the tree when the object dies.
 */
#include "TempConfig.h"

#include <filesystem>
#include <stdlib.h>
#include <sys/stat.h>

TempConfig::TempConfig()
{
	char pattern[] = "/tmp/vistrel-prefs-XXXXXX";
	const char* made = mkdtemp(pattern);
	fRoot = made != nullptr ? made : "/tmp/vistrel-prefs-fallback";
	mkdir(UserDir().c_str(), 0777);
	mkdir(CommonDir().c_str(), 0777);

	// Copied before setenv replaces the values. The flags let the destructor unset a variable that
	// was absent before.
	if (const char* home = getenv("XDG_CONFIG_HOME")) {
		fHadHome = true;
		fOldHome = home;
	}
	if (const char* dirs = getenv("XDG_CONFIG_DIRS")) {
		fHadDirs = true;
		fOldDirs = dirs;
	}
	setenv("XDG_CONFIG_HOME", UserDir().c_str(), 1);
	setenv("XDG_CONFIG_DIRS", CommonDir().c_str(), 1);
}

TempConfig::~TempConfig()
{
	if (fHadHome)
		setenv("XDG_CONFIG_HOME", fOldHome.c_str(), 1);
	else
		unsetenv("XDG_CONFIG_HOME");
	if (fHadDirs)
		setenv("XDG_CONFIG_DIRS", fOldDirs.c_str(), 1);
	else
		unsetenv("XDG_CONFIG_DIRS");

	// With an error code, remove_all reports filesystem errors without throwing out of the
	// destructor.
	std::error_code ignored;
	std::filesystem::remove_all(fRoot, ignored);
}

std::string TempConfig::AppDir(const std::string& app, bool user) const
{
	if (user)
		return UserDir() + "/_LP_" + app;
	// The common tree has one level more: set "s" of application "a" is common/_LP_a/(libprefs
	// common)/s, but user/_LP_a/s.
	return CommonDir() + "/_LP_" + app + "/(libprefs common)";
}

std::string TempConfig::SetPath(const std::string& app, const std::string& set,
	bool user) const
{
	return AppDir(app, user) + "/" + set;
}
