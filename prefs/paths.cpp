// The store's directory layout: building a set file's path, making the
// directories on it, remembering which of them a handle has made, and
// emptying an application's trees.
//
// Thread rules: building and making take no lock; they read only the
// handle's name, which never changes while the handle lives. A handle's list
// of known directories belongs to the store lock.
#include "PrefsPrivate.h"

#include <FindDirectory.h>
#include <Path.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* const kAppPrefix = "/_LP_";
static const char* const kCommonDirectory = "/(libprefs common)";

// The set name without its empty and "." parts, into normal (at least as
// large as the name). B_BAD_VALUE for a ".." part, and for a name with no
// part left.
static status_t
_PREFNormalName(const char* name, char* normal)
{
	char* end = normal;
	for (const char* part = name;;) {
		const char* slash = strchr(part, '/');
		size_t length = slash != NULL ? (size_t)(slash - part) : strlen(part);
		if (length == 2 && part[0] == '.' && part[1] == '.')
			return B_BAD_VALUE;
		if (length > 0 && !(length == 1 && part[0] == '.')) {
			if (end != normal)
				*end++ = '/';
			memcpy(end, part, length);
			end += length;
		}
		if (slash == NULL)
			break;
		part = slash + 1;
	}
	*end = '\0';
	return end != normal ? B_OK : B_BAD_VALUE;
}

status_t
_PREFBuildPath(_PREFHandle* handle, const char* setName, bool user, char* path, int size,
	size_t* baseLength)
{
	if (size <= 0)
		return PREF_PATH_TOO_LONG;
	char* normal = strdup(setName);
	if (normal == NULL)
		return B_NO_MEMORY;
	status_t status = _PREFNormalName(setName, normal);
	if (status != B_OK) {
		free(normal);
		return status;
	}

	BPath base;
	status = find_directory(user ? B_USER_SETTINGS_DIRECTORY : B_COMMON_SETTINGS_DIRECTORY, &base,
		false);
	if (status == B_OK) {
		const char* basePath = base.Path();
		size_t needed = strlen(basePath) + strlen(kAppPrefix) + strlen(handle->fName)
			+ (user ? 0 : strlen(kCommonDirectory)) + 1 + strlen(normal) + 1;
		if (needed > (size_t)size) {
			status = PREF_PATH_TOO_LONG;
		} else {
			snprintf(path, size, "%s%s%s%s/%s", basePath, kAppPrefix, handle->fName,
				user ? "" : kCommonDirectory, normal);
			if (baseLength != NULL)
				*baseLength = strlen(basePath);
		}
	}
	free(normal);
	return status;
}

status_t
_PREFMakeDirectories(_PREFHandle* handle, const char* path, bool user)
{
	BPath base;
	status_t status = find_directory(
		user ? B_USER_SETTINGS_DIRECTORY : B_COMMON_SETTINGS_DIRECTORY, &base, true);
	if (status != B_OK)
		return status;

	// The path was built below the same base, unless the environment
	// changed in between.
	size_t baseLength = strlen(base.Path());
	size_t appLength = baseLength + strlen(kAppPrefix) + strlen(handle->fName);
	if (strncmp(path, base.Path(), baseLength) != 0 || strlen(path) <= appLength)
		return B_BAD_VALUE;
	char* walk = strdup(path);
	if (walk == NULL)
		return B_NO_MEMORY;

	// The application's directory (and its common subdirectory) usually
	// exist already; whether they could be made shows in the stat below.
	struct stat info;
	walk[appLength] = '\0';
	mkdir(walk, 0777);
	if (!user) {
		walk[appLength] = '/';
		appLength += strlen(kCommonDirectory);
		walk[appLength] = '\0';
		mkdir(walk, 017777);
	}
	if (stat(walk, &info) != 0) {
		status = status_from_errno(errno);
		free(walk);
		return status;
	}
	walk[appLength] = '/';

	// Every directory on the path, from the root down, must be one; those
	// missing below the application's directory are the set name's own.
	char* component = walk[0] == '/' ? walk + 1 : walk;
	for (char* slash; (slash = strchr(component, '/')) != NULL; component = slash + 1) {
		*slash = '\0';
		if (stat(walk, &info) != 0) {
			mkdir(walk, 0777);
			if (stat(walk, &info) != 0) {
				status = B_ENTRY_NOT_FOUND;
				break;
			}
		}
		if (!S_ISDIR(info.st_mode)) {
			status = B_NOT_A_DIRECTORY;
			break;
		}
		*slash = '/';
	}
	free(walk);
	return status;
}

status_t
_PREFMakePath(_PREFHandle* handle, const char* setName, bool user, char* path, int size)
{
	status_t status = _PREFBuildPath(handle, setName, user, path, size);
	if (status == B_OK)
		status = _PREFMakeDirectories(handle, path, user);
	return status;
}

bool
_PREFKnowsDirectory(_PREFHandle* handle, const char* path, size_t length)
{
	for (_PREFKnownDirectory* known = handle->fDirectories; known != NULL; known = known->fNext) {
		if (strncmp(known->fPath, path, length) == 0 && known->fPath[length] == '\0')
			return true;
	}
	return false;
}

void
_PREFAddDirectory(_PREFHandle* handle, const char* path, size_t length)
{
	if (_PREFKnowsDirectory(handle, path, length))
		return;
	// A directory that cannot be remembered is made or checked again next
	// time, which costs only time.
	_PREFKnownDirectory* known = (_PREFKnownDirectory*)malloc(sizeof(_PREFKnownDirectory));
	if (known == NULL)
		return;
	known->fPath = strndup(path, length);
	if (known->fPath == NULL) {
		free(known);
		return;
	}
	known->fNext = handle->fDirectories;
	handle->fDirectories = known;
}

void
_PREFFreeDirectories(_PREFHandle* handle)
{
	while (handle->fDirectories != NULL) {
		_PREFKnownDirectory* known = handle->fDirectories;
		handle->fDirectories = known->fNext;
		free(known->fPath);
		free(known);
	}
}

static status_t _PREFRemoveEntries(DIR* directory, const char* path);

// Empties a directory opened without following a link, so that a directory
// that was swapped for a link after it was looked at is not descended into.
static status_t
_PREFRemoveSubtree(const char* path)
{
	int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return status_from_errno(errno);
	DIR* directory = fdopendir(fd);
	if (directory == NULL) {
		status_t status = status_from_errno(errno);
		close(fd);
		return status;
	}
	status_t status = _PREFRemoveEntries(directory, path);
	closedir(directory);
	return status;
}

// Removes every entry of the open directory: files and links with unlink,
// directories (never links to them) emptied first and then with rmdir. The
// first failure in entry order is the result.
static status_t
_PREFRemoveEntries(DIR* directory, const char* path)
{
	char* entryPath = (char*)malloc(B_PATH_NAME_LENGTH);
	if (entryPath == NULL)
		return B_NO_MEMORY;

	status_t result = B_OK;
	for (struct dirent* entry; (entry = readdir(directory)) != NULL;) {
		const char* name = entry->d_name;
		if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
			continue;

		status_t status = B_OK;
		int length = snprintf(entryPath, B_PATH_NAME_LENGTH, "%s/%s", path, name);
		if (length < 0 || length >= B_PATH_NAME_LENGTH) {
			// Its path does not fit: the entry stays, and says so.
			status = B_NAME_TOO_LONG;
		} else {
			struct stat info;
			if (lstat(entryPath, &info) != 0)
				continue;
			if (S_ISDIR(info.st_mode)) {
				status = _PREFRemoveSubtree(entryPath);
				if (rmdir(entryPath) != 0 && status == B_OK)
					status = status_from_errno(errno);
			} else if (unlink(entryPath) != 0) {
				status = status_from_errno(errno);
			}
		}
		if (result == B_OK)
			result = status;
	}
	free(entryPath);
	return result;
}

status_t
_PREFRemoveDir(const char* path)
{
	return _PREFRemoveSubtree(path);
}

// One directory of an application's tree: nothing there is fine, a
// directory is left to the caller, anything else (a link above all) is
// removed itself.
enum class _PREFTreeEntry { kMissing, kDirectory, kRemoved };

static _PREFTreeEntry
_PREFLookAtTreeEntry(const char* path, status_t* status)
{
	struct stat info;
	*status = B_OK;
	if (lstat(path, &info) != 0) {
		if (errno == ENOENT)
			return _PREFTreeEntry::kMissing;
		*status = status_from_errno(errno);
		return _PREFTreeEntry::kRemoved;
	}
	if (S_ISDIR(info.st_mode))
		return _PREFTreeEntry::kDirectory;
	if (unlink(path) != 0)
		*status = status_from_errno(errno);
	return _PREFTreeEntry::kRemoved;
}

status_t
_PREFRemoveApplication(_PREFHandle* handle, bool user)
{
	BPath base;
	status_t status = find_directory(
		user ? B_USER_SETTINGS_DIRECTORY : B_COMMON_SETTINGS_DIRECTORY, &base, false);
	if (status != B_OK)
		return status == B_ENTRY_NOT_FOUND ? B_OK : status;

	char* path = (char*)malloc(B_PATH_NAME_LENGTH);
	if (path == NULL)
		return B_NO_MEMORY;
	int length = snprintf(path, B_PATH_NAME_LENGTH, "%s%s%s%s", base.Path(), kAppPrefix,
		handle->fName, user ? "" : kCommonDirectory);
	if (length < 0 || length >= B_PATH_NAME_LENGTH) {
		free(path);
		return PREF_PATH_TOO_LONG;
	}

	// For the common tree, the application's directory is looked at first
	// and "(libprefs common)" inside it next; a link in the place of either
	// goes, and nothing behind it is touched.
	_PREFTreeEntry entry;
	if (!user) {
		char* cut = path + length - strlen(kCommonDirectory);
		*cut = '\0';
		entry = _PREFLookAtTreeEntry(path, &status);
		*cut = '/';
		if (entry != _PREFTreeEntry::kDirectory) {
			free(path);
			return status;
		}
	}
	entry = _PREFLookAtTreeEntry(path, &status);
	if (entry == _PREFTreeEntry::kDirectory)
		status = _PREFRemoveDir(path);
	free(path);
	return status;
}
