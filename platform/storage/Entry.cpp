/*
 * Holds a path with the status of its last assignment and answers questions about it from the file
 * system. SetTo() resolves links if asked, checks the parent directory and only then stores the
 * path. The type tests call lstat() anew each time, so their answers follow changes on disk, while
 * the stored path stays as it was resolved.
 */
#include "Entry.h"

#include "Directory.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether lstat() of the path succeeds with a type for which test is true.
template<typename Test>
bool
HasType(const BPath& path, Test test)
{
	// A null path gives false before lstat() is reached, and test sees the mode only once lstat()
	// has filled it in.
	struct stat status;
	return path.Path() != nullptr && lstat(path.Path(), &status) == 0 && test(status.st_mode);
}

} // namespace

BEntry::BEntry() = default;

BEntry::BEntry(const char* path, bool traverse)
{
	SetTo(path, traverse);
}

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse)
{
	if (dir == nullptr || path == nullptr || dir->InitCheck() != B_OK) {
		fStatus = B_BAD_VALUE;
		return;
	}
	// An absolute path makes no use of dir, though dir must still have passed the check above.
	if (path[0] == '/') {
		SetTo(path, traverse);
		return;
	}
	BPath full(dir->fPath.Path(), path);
	if (full.InitCheck() != B_OK) {
		fStatus = full.InitCheck();
		return;
	}
	SetTo(full.Path(), traverse);
}

BEntry::BEntry(const BEntry& other) = default;

BEntry& BEntry::operator=(const BEntry& other) = default;

BEntry::~BEntry() = default;

status_t
BEntry::InitCheck() const
{
	return fStatus;
}

status_t
BEntry::SetTo(const char* path, bool traverse)
{
	Unset();
	if (path == nullptr)
		return fStatus = B_BAD_VALUE;
	BPath given(path);
	if (given.InitCheck() != B_OK)
		return fStatus = given.InitCheck();

	// With traverse a link stands for what it leads to. A link that leads
	// nowhere stays itself, as any entry that does not exist may.
	if (traverse) {
		// realpath() resolves links in every component, not just the last, and allocates its
		// result, which is freed here.
		char* resolved = realpath(given.Path(), nullptr);
		if (resolved != nullptr) {
			given.SetTo(resolved);
			free(resolved);
			if (given.InitCheck() != B_OK)
				return fStatus = given.InitCheck();
		}
	}

	// An entry may name something that does not exist yet, but its
	// directory must exist.
	BPath parent;
	struct stat status;
	// stat() follows links, so the parent may itself be a link to a directory.
	if (given.GetParent(&parent) == B_OK) {
		if (stat(parent.Path(), &status) != 0)
			return fStatus = status_from_errno(errno);
		if (!S_ISDIR(status.st_mode))
			return fStatus = B_NOT_A_DIRECTORY;
	}
	fPath = given;
	fTraverse = traverse;
	return fStatus = fPath.InitCheck();
}

void
BEntry::Unset()
{
	fPath.Unset();
	fTraverse = false;
	fStatus = B_NO_INIT;
}

bool
BEntry::Exists() const
{
	return HasType(fPath, [](mode_t) { return true; });
}

bool
BEntry::IsFile() const
{
	return HasType(fPath, [](mode_t mode) { return S_ISREG(mode); });
}

bool
BEntry::IsDirectory() const
{
	return HasType(fPath, [](mode_t mode) { return S_ISDIR(mode); });
}

bool
BEntry::IsSymLink() const
{
	return HasType(fPath, [](mode_t mode) { return S_ISLNK(mode); });
}

status_t
BEntry::GetName(char* buffer) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	const char* leaf = fPath.Leaf();
	// The terminating zero needs a byte too, so a name of exactly B_FILE_NAME_LENGTH bytes is
	// already too long.
	if (strlen(leaf) >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	strcpy(buffer, leaf);
	return B_OK;
}

status_t
BEntry::GetPath(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		path->Unset();
		return fStatus;
	}
	*path = fPath;
	return path->InitCheck();
}

status_t
BEntry::Remove()
{
	if (fStatus != B_OK)
		return fStatus;
	// A link to a directory is no directory to IsDirectory(), so unlink() removes the link and
	// leaves its target. rmdir() fails on a directory that is not empty.
	int result = IsDirectory() ? rmdir(fPath.Path()) : unlink(fPath.Path());
	return result == 0 ? B_OK : status_from_errno(errno);
}
