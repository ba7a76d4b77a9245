// The cookies of the store's listings (listing.cpp). Callers hold them as
// opaque pointers; a cookie belongs to the caller that made it and is used
// by one thread at a time.
#ifndef VISTREL_PREFS_ITERATORS_H
#define VISTREL_PREFS_ITERATORS_H

#include "libprefs.h"

class BDirectory;
class BMessage;

// The cookie of the application and the set listings: every name is
// collected by the first call, then handed out one per call.
struct _PREFSetIterator {
	~_PREFSetIterator();

	// Adds a copy of the name, growing the array by 16 when it is full
	// (room is its current capacity). A name that cannot be copied, or that
	// finds no room, is left out.
	void Add(const char* name, int32& room);

	// Adds every regular file below the directory, depth first, named by
	// its path relative to basePath. Links are not followed.
	void AddItems(BDirectory* directory, const char* basePath, int32& room);

	int32 fIndex = 0;
	int32 fCount = 0;
	char** fNames = nullptr;
};

// The cookie of the data listing: walks the fields of a set's live message
// by index. The message is the set's, not the cookie's.
struct _PREFDataIterator {
	BMessage* fMessage = nullptr;
	int32 fIndex = 0;
};

#endif
