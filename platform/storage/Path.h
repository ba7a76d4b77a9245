// An absolute path in the file system. A relative path given to it is taken
// from the current directory. Without normalize a path is kept as given,
// but for trailing slashes, which are dropped; with it ".", ".." and
// repeated slashes are resolved by the text alone (links are not followed).
// A BPath is a value: one thread at a time may use one.
#ifndef VISTREL_PATH_H
#define VISTREL_PATH_H

#include "SupportDefs.h"

class VISTREL_EXPORT BPath {
public:
	BPath();
	explicit BPath(const char* path, const char* leaf = nullptr, bool normalize = false);
	BPath(const BPath& other);
	BPath& operator=(const BPath& other);
	~BPath();

	status_t InitCheck() const;
	status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
	void Unset();
	// Appends "/" and the component; B_BAD_VALUE for an absolute component.
	// On failure the path stays as it was.
	status_t Append(const char* path, bool normalize = false);
	// NULL when not initialised.
	const char* Path() const;
	// What follows the last "/"; "" for the root, NULL when not initialised.
	const char* Leaf() const;
	// The path without its leaf; B_ENTRY_NOT_FOUND for the root.
	status_t GetParent(BPath* parent) const;

	bool operator==(const BPath& other) const;
	bool operator==(const char* path) const;

private:
	// The absolute path of path and leaf into *built (from malloc).
	static status_t Build(const char* path, const char* leaf, bool normalize, char** built);

	char* fName = nullptr;
	status_t fStatus = B_NO_INIT;
};

#endif
