/*
 * Finds the applications and sets of one settings tree by running the store's listings, and builds
 * the paths where the store's own code keeps them. The constructor looks up the base directory
 * once; nothing else is kept, so each question lists again. The checks build on each other: a set
 * is looked for among its application's sets, which are listed only if the application is found,
 * which in turn needs the tree to exist. StoreServer::Settle() has to run before these checks, as
 * its answer decides whether the disk is looked at.
 */
#include "SettingsTree.h"

#include "StoreServer.h"

#include <FindDirectory.h>
#include <Path.h>
#include <libprefs.h>

#include <algorithm>
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

// The handle that the listings need; the application listing does not
// look at its name.
static const char kListingName[] = "prefsctl";

SettingsTree::SettingsTree(bool user)
	: fUser(user)
{
	BPath path;
	directory_which which = user ? B_USER_SETTINGS_DIRECTORY : B_COMMON_SETTINGS_DIRECTORY;
	// The false tells find_directory to make nothing. On failure fBase stays empty and fFound
	// false, which Exists() and Leftovers() test before they look at the disk.
	if (find_directory(which, &path, false) == B_OK && path.Path() != nullptr) {
		fBase = path.Path();
		fFound = true;
	}
}

const char*
SettingsTree::Name() const
{
	return fUser ? "user" : "common";
}

bool
SettingsTree::Exists() const
{
	// An add-on's records are its own: its listings say what it has.
	if (!StoreServer::IsOwnCode())
		return true;
	struct stat info;
	return fFound && stat(fBase.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string
SettingsTree::SetDirectory(const std::string& app) const
{
	std::string dir = fBase + "/_LP_" + app;
	// For an application Eye and the base /b, the user's directory is /b/_LP_Eye and the common
	// one /b/_LP_Eye/(libprefs common).
	if (!fUser)
		dir += "/(libprefs common)";
	return dir;
}

std::string
SettingsTree::SetFile(const std::string& app, const std::string& set) const
{
	return SetDirectory(app) + "/" + set;
}

// Runs a listing of names through a handle of the application to its end.
static std::vector<std::string>
Collect(const char* app, bool user,
	status_t (*list)(_PREFHandle*, bool, _PREFSetIterator**, char*, int32),
	status_t (*dispose)(void*, _PREFSetIterator*))
{
	std::vector<std::string> names;
	_PREFHandle* handle = nullptr;
	if (PREFInit(app, &handle) != B_OK)
		return names;
	_PREFSetIterator* cookie = nullptr;
	char name[B_PATH_NAME_LENGTH];
	// The cookie starts null and keeps the listing's place between calls; the first status other
	// than B_OK ends the loop.
	while (list(handle, user, &cookie, name, sizeof(name)) == B_OK)
		names.push_back(name);
	dispose(nullptr, cookie);
	PREFShutdown(handle);
	// HasApplication() and HasSet() search these names with binary_search, which needs them
	// sorted.
	std::sort(names.begin(), names.end());
	return names;
}

std::vector<std::string>
SettingsTree::Applications() const
{
	if (!Exists())
		return {};
	return Collect(kListingName, fUser, PREFListApplications, PREFDisposeApplicationCookie);
}

std::vector<std::string>
SettingsTree::Sets(const std::string& app) const
{
	if (!HasApplication(app))
		return {};
	return Collect(app.c_str(), fUser, PREFListSets, PREFDisposeSetCookie);
}

bool
SettingsTree::HasApplication(const std::string& app) const
{
	std::vector<std::string> apps = Applications();
	return std::binary_search(apps.begin(), apps.end(), app);
}

bool
SettingsTree::HasSet(const std::string& app, const std::string& set) const
{
	std::vector<std::string> sets = Sets(app);
	return std::binary_search(sets.begin(), sets.end(), set);
}

// Adds what is below directory (named relative as prefix) to left; false
// when the directory cannot be read, so that the caller lists it itself.
static bool
AddLeftovers(const std::string& directory, const std::string& prefix,
	std::vector<std::string>* left)
{
	DIR* dir = opendir(directory.c_str());
	if (dir == nullptr)
		return false;
	while (struct dirent* entry = readdir(dir)) {
		if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
			continue;
		std::string path = directory + "/" + entry->d_name;
		std::string name = prefix + entry->d_name;
		struct stat info;
		// lstat does not follow links, so a link to a directory is listed as a link and never
		// entered.
		if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
			size_t before = left->size();
			// With a/b/ empty, the call for b adds nothing, so "a/b/" is listed; that makes the
			// list longer, so a itself is not.
			if (!AddLeftovers(path, name + "/", left) || left->size() == before)
				left->push_back(name + "/");
		} else {
			left->push_back(name);
		}
	}
	closedir(dir);
	return true;
}

std::vector<std::string>
SettingsTree::Leftovers(const std::string& app) const
{
	if (!StoreServer::IsOwnCode())
		return Sets(app);
	std::vector<std::string> left;
	std::string directory = SetDirectory(app);
	struct stat info;
	if (fFound && lstat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
		&& !AddLeftovers(directory, "", &left))
		left.push_back("./");
	std::sort(left.begin(), left.end());
	return left;
}
