// The program's settings set, loaded through its preferences handle for as
// long as the program's image is loaded: the global gSettings loads the
// per-user set "settings" when the image is loaded and disposes of it when
// the image is unloaded. The main window keeps its frame there.
//
// A settings file that the store's own code finds damaged is moved aside
// (TSetMender) and the set starts afresh: the program says so in one line on
// standard output, naming both files, opens with its defaults and saves at
// quit as on its first run. A damaged file that cannot be moved aside (or
// a set that an external add-on finds damaged) is not loaded: the line then
// says why, with the prefsctl command that mends it, and with no set loaded
// nothing is saved at quit.
//
// Thread rules: made and destroyed by the loading thread, before and after
// every thread of the program's own. In between, the set is read by the
// thread that builds a window and written by a window's thread as it
// closes, and saved by a thread of the save's own (TBoundedSave); the
// store's own lock guards it then. The fields are not changed after the
// constructor.
#ifndef VISTREL_TPREFSET_H
#define VISTREL_TPREFSET_H

#include "libprefs.h"

class TPrefs;

class TPrefSet {
public:
	// Loads the set through the owner's handle; fSet stays null when the
	// owner has no handle or the store refuses.
	TPrefSet(TPrefs* owner, const char* setName, bool user);
	~TPrefSet();

	TPrefSet(const TPrefSet&) = delete;
	TPrefSet& operator=(const TPrefSet&) = delete;

	// The handle holder the set was loaded through, what PREFLoadSet
	// returned, and the set it gave (null while not open).
	TPrefs* fOwner = nullptr;
	status_t fStatus = B_NO_INIT;
	_PREFSet* fSet = nullptr;
	// The set's name (not a copy: the caller's text, which lives as long
	// as the program) and tree, as it was loaded.
	const char* fName = nullptr;
	bool fUser = true;
};

extern TPrefSet gSettings;

#endif
