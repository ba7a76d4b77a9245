// A set loaded for one command through a handle of its own, released with
// everything it holds (transaction, set, handle) when the object goes.
#ifndef VISTREL_PREFSCTL_LOADED_SET_H
#define VISTREL_PREFSCTL_LOADED_SET_H

#include <libprefs.h>

#include <string>

class BMessage;

class LoadedSet {
public:
	LoadedSet() = default;
	~LoadedSet();
	LoadedSet(const LoadedSet&) = delete;
	LoadedSet& operator=(const LoadedSet&) = delete;

	enum Mode {
		kMakeMissing,  // make the set's file (and directories) when missing
		kExistingOnly, // make nothing; a missing set gives B_ENTRY_NOT_FOUND
		kEvenDamaged,  // a damaged file loads as an empty set that can only
					   // be removed
	};

	// Loads the set; a damaged file gives B_BAD_DATA unless the mode is
	// kEvenDamaged, and a store that hands out no message for the set (an
	// external add-on may not) gives B_UNSUPPORTED. Through an add-on,
	// which has the plain load only, kExistingOnly finds the set in the
	// listing first, and kEvenDamaged loads as kMakeMissing does.
	status_t Load(const std::string& app, const std::string& set, bool user, Mode mode);

	// Locks the file and reads it again, so that a change made now starts
	// from what a running program last saved and is not lost when it saves.
	status_t Begin();
	// Saves the set and unlocks the file.
	status_t SaveAndEnd();
	// Deletes the set's file; the set is gone afterwards.
	status_t Remove();

	_PREFSet* Set() const { return fSet; }
	BMessage* Message() const;
	// The set's file while the store's own code serves; empty through an
	// add-on, whose files are its own.
	const std::string& Path() const { return fPath; }

private:
	_PREFHandle* fHandle = nullptr;
	_PREFSet* fSet = nullptr;
	_PREFTransaction* fTransaction = nullptr;
	std::string fPath;
};

#endif
