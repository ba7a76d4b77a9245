/*
 * Creates chains of directories and reads directories through an open DIR stream. SetTo() opens
 * the stream and stores the path beside it; the methods that use the stream check fStatus first.
 * Names read are joined to the stored path to make a BEntry, while relative lookups and creation
 * go through the stream's descriptor. SetTo() lets go of the previous directory before it tries
 * the new one, so a failure does not keep the old one.
 */
#include "Directory.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

status_t
create_directory(const char* path, mode_t mode)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	size_t length = strlen(path);
	char* prefix = strdup(path);
	if (prefix == nullptr)
		return B_NO_MEMORY;
	// Each prefix that ends before a slash, then the whole path.
	status_t status = B_OK;
	// For "/a/b" this makes "/a" at end 2 and "/a/b" at end 4; starting at 1 passes over the
	// leading slash.
	for (size_t end = 1; end <= length && status == B_OK; end++) {
		if (end < length && path[end] != '/')
			continue;
		prefix[end] = '\0';
		// EEXIST also comes back for a plain file. One in the middle makes the next mkdir() fail
		// with ENOTDIR; one at the end is caught by the stat() below.
		if (mkdir(prefix, mode) != 0 && errno != EEXIST)
			status = status_from_errno(errno);
		prefix[end] = path[end];
	}
	free(prefix);
	if (status != B_OK)
		return status;
	struct stat info;
	if (stat(path, &info) != 0)
		return status_from_errno(errno);
	return S_ISDIR(info.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

BDirectory::BDirectory() = default;

BDirectory::BDirectory(const char* path)
{
	SetTo(path);
}

BDirectory::BDirectory(const BEntry* entry)
{
	SetTo(entry);
}

BDirectory::~BDirectory()
{
	Unset();
}

status_t
BDirectory::InitCheck() const
{
	return fStatus;
}

status_t
BDirectory::SetTo(const char* path)
{
	Unset();
	if (path == nullptr)
		return fStatus = B_BAD_VALUE;
	BPath given(path);
	if (given.InitCheck() != B_OK)
		return fStatus = given.InitCheck();
	fDir = opendir(given.Path());
	if (fDir == nullptr)
		return fStatus = status_from_errno(errno);
	fPath = given;
	return fStatus = fPath.InitCheck();
}

status_t
BDirectory::SetTo(const BEntry* entry)
{
	if (entry == nullptr || entry->InitCheck() != B_OK) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	return SetTo(entry->fPath.Path());
}

void
BDirectory::Unset()
{
	if (fDir != nullptr)
		closedir(fDir);
	fDir = nullptr;
	fPath.Unset();
	fStatus = B_NO_INIT;
}

status_t
BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	entry->Unset();
	if (fStatus != B_OK)
		return fStatus;
	for (;;) {
		// readdir() returns null both at the end and on an error; only errno tells them apart, so
		// it must be cleared first.
		errno = 0;
		dirent* next = readdir(fDir);
		if (next == nullptr)
			return errno != 0 ? status_from_errno(errno) : B_ENTRY_NOT_FOUND;
		if (strcmp(next->d_name, ".") == 0 || strcmp(next->d_name, "..") == 0)
			continue;
		BPath path(fPath.Path(), next->d_name);
		if (path.InitCheck() != B_OK)
			return path.InitCheck();
		return entry->SetTo(path.Path(), traverse);
	}
}

status_t
BDirectory::Rewind()
{
	if (fStatus != B_OK)
		return fStatus;
	rewinddir(fDir);
	return B_OK;
}

int32
BDirectory::CountEntries()
{
	if (fStatus != B_OK)
		return fStatus;
	// A reading of its own, so that the position of GetNextEntry() stays.
	int fd = openat(dirfd(fDir), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return status_from_errno(errno);
	// On success the stream owns fd and closedir() closes it. On failure fd is closed here, after
	// errno has been read, since close() may change it.
	DIR* counting = fdopendir(fd);
	if (counting == nullptr) {
		status_t status = status_from_errno(errno);
		close(fd);
		return status;
	}
	int32 count = 0;
	while (dirent* next = readdir(counting)) {
		if (strcmp(next->d_name, ".") != 0 && strcmp(next->d_name, "..") != 0)
			count++;
	}
	closedir(counting);
	return count;
}

status_t
BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		entry->Unset();
		return fStatus;
	}
	return entry->SetTo(fPath.Path());
}

bool
BDirectory::Contains(const char* path) const
{
	if (fStatus != B_OK || path == nullptr)
		return false;
	struct stat status;
	// A relative name is looked up from the open descriptor, not through the stored path.
	if (path[0] != '/')
		return fstatat(dirfd(fDir), path, &status, AT_SYMLINK_NOFOLLOW) == 0;
	// An absolute path must lie below this directory.
	size_t length = strlen(fPath.Path());
	return strncmp(path, fPath.Path(), length) == 0 && path[length] == '/'
		&& lstat(path, &status) == 0;
}

status_t
BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (mkdirat(dirfd(fDir), path, 0777) != 0)
		return status_from_errno(errno);
	if (dir == nullptr)
		return B_OK;
	// mkdirat() ignores the descriptor for an absolute path, so that path is opened as given; a
	// relative one is first joined to this directory's.
	if (path[0] == '/')
		return dir->SetTo(path);
	BPath created(fPath.Path(), path);
	if (created.InitCheck() != B_OK)
		return created.InitCheck();
	return dir->SetTo(created.Path());
}
