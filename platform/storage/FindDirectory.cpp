#include "FindDirectory.h"

#include "Directory.h"
#include "SearchPath.h"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

// The value of an environment variable if it is an absolute path.
const char*
AbsoluteFromEnvironment(const char* name)
{
	const char* value = getenv(name);
	return value != nullptr && value[0] == '/' ? value : nullptr;
}

// $HOME, or the home directory of the user's password entry.
status_t
HomeDirectory(std::string* home)
{
	if (const char* value = AbsoluteFromEnvironment("HOME")) {
		*home = value;
		return B_OK;
	}
	char buffer[4096];
	passwd entry;
	passwd* found = nullptr;
	int error = getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found);
	if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
		return error != 0 ? status_from_errno(error) : B_ENTRY_NOT_FOUND;
	*home = found->pw_dir;
	return B_OK;
}

// An XDG base directory of the user: the variable's value, or the default
// below the home directory.
status_t
UserDirectory(const char* variable, const char* belowHome, std::string* path)
{
	if (const char* value = AbsoluteFromEnvironment(variable)) {
		*path = value;
		return B_OK;
	}
	status_t status = HomeDirectory(path);
	if (status == B_OK)
		*path += belowHome;
	return status;
}

// The first absolute element of $XDG_CONFIG_DIRS (relative ones are not
// valid there), or /etc/xdg.
std::string
CommonConfigDirectory()
{
	SearchPath list(getenv("XDG_CONFIG_DIRS"));
	SearchPath::Element element;
	while (list.GetNext(&element)) {
		if (element.fKind == SearchPath::kAbsolute)
			return std::string(element.fText);
	}
	return "/etc/xdg";
}

} // namespace

status_t
find_directory(directory_which which, BPath* path, bool create, BVolume* /*volume*/)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	try {
		std::string found;
		status_t status = B_OK;
		switch (which) {
			case B_USER_DIRECTORY:
				status = HomeDirectory(&found);
				break;
			case B_USER_CONFIG_DIRECTORY:
			case B_USER_SETTINGS_DIRECTORY:
				status = UserDirectory("XDG_CONFIG_HOME", "/.config", &found);
				break;
			case B_USER_DATA_DIRECTORY:
				status = UserDirectory("XDG_DATA_HOME", "/.local/share", &found);
				break;
			case B_COMMON_SETTINGS_DIRECTORY:
				found = CommonConfigDirectory();
				break;
			default:
				return B_BAD_VALUE;
		}
		if (status == B_OK && create)
			status = create_directory(found.c_str(), 0777);
		if (status != B_OK)
			return status;
		return path->SetTo(found.c_str());
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
}
