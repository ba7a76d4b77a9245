// A directory that can be read entry by entry, in the order the file system
// gives. A BDirectory is used by one thread at a time.
#ifndef VISTREL_DIRECTORY_H
#define VISTREL_DIRECTORY_H

#include "Entry.h"

#include <dirent.h>
#include <sys/types.h>

// Makes the directory and every missing one on the way to it, like
// mkdir -p, with the mode (less the umask). B_OK when it exists at the end
// (also when it was there already); B_NOT_A_DIRECTORY when something on the
// way is not a directory; B_BAD_VALUE for NULL or ""; else the status of the
// mkdir() that failed.
VISTREL_EXPORT status_t create_directory(const char* path, mode_t mode);

class VISTREL_EXPORT BDirectory {
public:
	BDirectory();
	explicit BDirectory(const char* path);
	explicit BDirectory(const BEntry* entry);
	~BDirectory();

	BDirectory(const BDirectory&) = delete;
	BDirectory& operator=(const BDirectory&) = delete;

	status_t InitCheck() const;
	status_t SetTo(const char* path);
	status_t SetTo(const BEntry* entry);
	void Unset();

	// The next entry other than "." and ".."; negative (B_ENTRY_NOT_FOUND)
	// when none is left, and the entry is then unset. With traverse, a link
	// is resolved to its target; without, a link is the link itself.
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	status_t Rewind();
	// The number of entries other than "." and "..", or a negative status;
	// the position of GetNextEntry() is kept.
	int32 CountEntries();
	status_t GetEntry(BEntry* entry) const;
	// Whether the path (relative to this directory, or absolute and below
	// it) names an existing entry; a link counts as itself.
	bool Contains(const char* path) const;
	// Makes the directory (relative to this one, or absolute) and, when dir
	// is not NULL, opens it there. B_FILE_EXISTS when it exists already.
	status_t CreateDirectory(const char* path, BDirectory* dir);

private:
	friend class BEntry;

	BPath fPath;
	DIR* fDir = nullptr;
	status_t fStatus = B_NO_INIT;
};

#endif
