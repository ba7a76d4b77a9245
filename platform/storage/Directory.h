// A directory that can be read entry by entry.
#ifndef VISTREL_DIRECTORY_H
#define VISTREL_DIRECTORY_H

#include "Entry.h"

#include <dirent.h>

class BDirectory {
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
	// when none is left. With traverse, a link is resolved to its target.
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	status_t Rewind();
	int32 CountEntries();
	status_t GetEntry(BEntry* entry) const;
	bool Contains(const char* path) const;
	status_t CreateDirectory(const char* path, BDirectory* dir);

private:
	BPath fPath;
	DIR* fDir = nullptr;
	status_t fStatus = B_NO_INIT;
};

#endif
