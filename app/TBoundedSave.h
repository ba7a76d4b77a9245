// Saves one of the program's settings sets, waiting for it at most a bound.
// The store's save waits for the set file's lock without limit, and another
// process (another instance of the program, a replicant host, prefsctl, or
// anything that locks the file) may hold it for as long as it likes; a
// window that closes should not stay for that.
//
// The save runs on a thread of its own, which takes holds of its own on the
// program's handle and the set (PREFInit and PREFLoadSet of the same names:
// the same records, counted once more; a set that is loaded is not read
// again) and gives them up when its save returns, so that nothing the
// program does meanwhile releases them under it. The caller waits for the
// save within the bound. A save that outlives the bound goes on without
// anyone waiting for it: the caller goes on (and the program quits), and
// the thread ends when its save returns, or with the process. Nothing
// waits for it at the program's end either: the globals' releases are not
// the last holds then, and the store never waits for a file with its own
// lock held, so they do not wait for the saving thread.
//
// Thread rules: Save() may be called from any thread, holding any lock of
// the program's but none of the store's. What the saving thread hands back
// (that it finished, and what the save gave) is guarded by a mutex of the
// save's own, in a record that the caller and the thread share and that
// goes with the last of them.
#ifndef VISTREL_TBOUNDEDSAVE_H
#define VISTREL_TBOUNDEDSAVE_H

#include "OS.h"

#include <string>

class TPrefSet;

class TBoundedSave {
public:
	// Saves the set, waiting at most bound microseconds: B_OK when saved,
	// the store's error when the save failed, B_NO_INIT for a set that is
	// not loaded, or B_TIMED_OUT when the save had not returned within the
	// bound; *why then says why in words for the user ("another process has
	// held the settings file ... locked for 10 seconds").
	static status_t Save(const TPrefSet& set, bigtime_t bound, std::string* why);
};

#endif
