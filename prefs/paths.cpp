// The store's directory layout: building a set file's path, creating the
// directories on it, and emptying an application's tree.
//
// Neither function takes a lock. _PREFMakePath reads only the handle's name,
// which never changes while the handle lives.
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

status_t _PREFMakePath(_PREFHandle* handle, const char* setName, bool user, char* path,
	int size)
{
	BPath base;
	status_t status = find_directory(
		user ? B_USER_SETTINGS_DIRECTORY : B_COMMON_SETTINGS_DIRECTORY, &base, true);
	if (status != B_OK)
		return status;
	if (size <= 0)
		return PREF_PATH_TOO_LONG;

	const char* basePath = base.Path();
	size_t baseLength = strlen(basePath);
	size_t copied = baseLength < (size_t)size - 1 ? baseLength : (size_t)size - 1;
	memcpy(path, basePath, copied);
	path[copied] = '\0';

	size_t needed = baseLength + strlen(kAppPrefix) + strlen(handle->fName)
		+ (user ? 0 : strlen(kCommonDirectory)) + 1 + strlen(setName) + 1;
	if (needed > (size_t)size)
		return PREF_PATH_TOO_LONG;

	// The application's directory (and its common subdirectory) usually
	// exist already; whether they could be made shows in the stat below.
	strcat(path, kAppPrefix);
	strcat(path, handle->fName);
	mkdir(path, 0777);
	if (!user) {
		strcat(path, kCommonDirectory);
		mkdir(path, 017777);
	}
	struct stat info;
	if (stat(path, &info) != 0)
		return status_from_errno(errno);

	strcat(path, "/");
	strcat(path, setName);

	char* walk = strdup(path);
	if (walk == NULL)
		return stat(path, &info) == 0 ? B_OK : B_ERROR;

	// Every directory on the path, from the root down, must be one; those
	// missing below the application's directory are the set name's own.
	status = B_OK;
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

static status_t _PREFRemoveEntries(DIR* directory, const char* path);

// Empties a directory below the one that _PREFRemoveDir was given. It is
// opened without following a link, so an entry that was swapped for a link
// after it was looked at is not descended into either.
static status_t _PREFRemoveSubtree(const char* path)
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
static status_t _PREFRemoveEntries(DIR* directory, const char* path)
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

status_t _PREFRemoveDir(const char* path)
{
	DIR* directory = opendir(path);
	if (directory == NULL)
		return status_from_errno(errno);
	status_t status = _PREFRemoveEntries(directory, path);
	closedir(directory);
	return status;
}
