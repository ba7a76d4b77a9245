// An entry of a directory: a name in the file system, which may or may not
// exist; its directory must (else InitCheck() gives that failure). Links are
// not followed unless asked: without traverse, a link is the link itself,
// and IsFile() and IsDirectory() are false for it; with traverse, the entry
// is what the link leads to. A BEntry is used by one thread at a time.
#ifndef VISTREL_ENTRY_H
#define VISTREL_ENTRY_H

#include "Path.h"

class BDirectory;

class VISTREL_EXPORT BEntry {
public:
	BEntry();
	explicit BEntry(const char* path, bool traverse = false);
	BEntry(const BDirectory* dir, const char* path, bool traverse = false);
	BEntry(const BEntry& other);
	BEntry& operator=(const BEntry& other);
	~BEntry();

	status_t InitCheck() const;
	status_t SetTo(const char* path, bool traverse = false);
	void Unset();
	bool Exists() const;

	bool IsFile() const;      // a regular file (a link is not)
	bool IsDirectory() const; // a directory (a link is not)
	bool IsSymLink() const;
	// The leaf name into a buffer of B_FILE_NAME_LENGTH bytes.
	status_t GetName(char* buffer) const;
	status_t GetPath(BPath* path) const;
	status_t Remove();

private:
	friend class BDirectory;
	BPath fPath;
	bool fTraverse = false;
	status_t fStatus = B_NO_INIT;
};

#endif
