// Loads a program's own settings set and, when the store's own code finds
// its file damaged, mends it the way a user would: the damaged file is
// moved aside to a name beside it that says what it is ("settings.damaged",
// or "settings.damaged.1" and on when that is taken; an earlier one is
// never overwritten), and the set is loaded afresh, empty, so that the
// program saves again as on its first run. Nothing is lost: the damaged
// bytes stay beside the set for the user to look at, or to put back once
// mended.
//
// Only the store's own code keeps the set in the file that the store's
// layout names; a set that an external add-on cannot load is left to the
// add-on, as is a set file that is not a regular file (a symbolic link the
// user made, say).
//
// The move is made inside a transaction of the store on the damaged set,
// so that no other process (another instance of the program, a replicant
// host, prefsctl) reads or writes the file meanwhile: the bytes are copied
// to the new name, made durable, and the file is then deleted, as the
// store's own removal deletes a set's file. A peer that waited for the
// file's lock then starts over on the path, where it finds no file or the
// new one. The move is made only when the file is still the one that the
// store found damaged: unchanged since it was looked at before that load
// (the same file, size and times), so that a file that another process
// mended or moved aside meanwhile is loaded, not moved.
//
// Thread rules: none of its own. It calls the store, which locks what it
// touches, and is called with no lock of the program held (in this
// program, by the image's load-time hook, before any thread of its own).
#ifndef VISTREL_TSETMENDER_H
#define VISTREL_TSETMENDER_H

#include "libprefs.h"

#include <string>

class TSetMender {
public:
	// What the load found and did.
	struct Outcome {
		// The set's file and the name it was moved to, when it was moved.
		std::string damagedPath;
		std::string asidePath;
		// When the store's own code found the file damaged and it could
		// not be moved, why not; empty otherwise.
		std::string problem;
		// True when the store's own code serves the store.
		bool ownCode = true;

		bool Mended() const { return !asidePath.empty(); }
	};

	// Loads the set as PREFLoadSet does, mending its file as above when the
	// store's own code finds it damaged. B_OK with the set; B_BAD_DATA when
	// the set is damaged and stays so (what the outcome says why); or the
	// store's error.
	static status_t Load(_PREFHandle* handle, const char* appName, const char* setName, bool user,
		_PREFSet** set, Outcome* outcome);

	// The file in which the store's own code keeps the set, whether or not
	// it exists; empty when the settings directory cannot be found.
	static std::string SetPath(const char* appName, const char* setName, bool user);

	// How many names beside the file are tried for it.
	static constexpr int kMaxAsideNames = 1000;
};

#endif
