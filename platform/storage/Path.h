// An absolute path in the file system.
#ifndef VISTREL_PATH_H
#define VISTREL_PATH_H

#include "SupportDefs.h"

class BPath {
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
	status_t Append(const char* path, bool normalize = false);
	// NULL when not initialised.
	const char* Path() const;
	const char* Leaf() const;
	status_t GetParent(BPath* parent) const;

	bool operator==(const BPath& other) const;
	bool operator==(const char* path) const;

private:
	char* fName = nullptr;
	status_t fStatus = B_NO_INIT;
};

#endif
