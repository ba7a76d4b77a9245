/*
 * Derives every path from fRoot, which the constructor sets before it asks Environment() what to
 * export. fSaved carries the former values to the destructor. Sets are found through SetPath(),
 * and Files.h turns them into bytes and back.
 */
#include "TemporaryHome.h"

#include "Files.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

TemporaryHome::TemporaryHome()
{
	// mkdtemp() fills in the X's in place, so this must be a writable array.
	char pattern[] = "/tmp/vistrel-home-XXXXXX";
	if (mkdtemp(pattern) == nullptr) {
		fprintf(stderr, "cannot make a temporary home in /tmp\n");
		fflush(stdout);
		// _Exit() flushes no streams, hence the fflush() before it.
		_Exit(1);
	}
	fRoot = pattern;
	for (const std::string& directory :
		{UserSettings(), CommonSettings(), UserData(), InstalledData()})
		mkdir(directory.c_str(), 0777);
	for (const std::string& variable : Environment()) {
		size_t equals = variable.find('=');
		std::string name = variable.substr(0, equals);
		const char* old = getenv(name.c_str());
		// Copied before setenv(), which may invalidate getenv()'s pointer; nullopt marks a
		// variable that was unset, as distinct from empty.
		fSaved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
		setenv(name.c_str(), variable.c_str() + equals + 1, 1);
	}
}

TemporaryHome::~TemporaryHome()
{
	for (auto it = fSaved.rbegin(); it != fSaved.rend(); ++it) {
		if (it->second)
			setenv(it->first.c_str(), it->second->c_str(), 1);
		else
			unsetenv(it->first.c_str());
	}
	// With an error code, remove_all() reports a failed removal without throwing filesystem_error
	// out of the destructor.
	std::error_code ignored;
	std::filesystem::remove_all(fRoot, ignored);
}

std::string
TemporaryHome::AppDir(const std::string& app, bool user) const
{
	if (user)
		return UserSettings() + "/_LP_" + app;
	// Common sets lie one directory deeper than the user's.
	return CommonSettings() + "/_LP_" + app + "/(libprefs common)";
}

std::string
TemporaryHome::SetPath(const std::string& app, const std::string& set, bool user) const
{
	return AppDir(app, user) + "/" + set;
}

bool
TemporaryHome::WriteSet(const std::string& app, const std::string& set,
	const BMessage& message) const
{
	return WriteFile(SetPath(app, set), SetFileBytes(message));
}

bool
TemporaryHome::ReadSet(const std::string& app, const std::string& set, BMessage* message) const
{
	// An unreadable file reads as empty bytes, which hold no message, so the result is false.
	return ReadSetFileBytes(ReadFile(SetPath(app, set)), message);
}

std::vector<std::string>
TemporaryHome::Environment() const
{
	return {"XDG_CONFIG_HOME=" + UserSettings(), "XDG_CONFIG_DIRS=" + CommonSettings(),
		"XDG_DATA_HOME=" + UserData(), "XDG_DATA_DIRS=" + InstalledData()};
}

std::string
TemporaryHome::LeakCheckOptions() const
{
	std::string suppressions = In("lsan-suppressions");
	WriteFile(suppressions, "leak:libfontconfig.so\n");
	return "LSAN_OPTIONS=suppressions=" + suppressions + ":print_suppressions=0";
}
