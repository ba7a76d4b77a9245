// The program's handle on the preferences store, open for as long as the
// program's image is loaded: the global gPrefs opens it when the image is
// loaded and shuts it down when the image is unloaded.
//
// Thread rules: made and destroyed by the loading thread, before and after
// every thread of the program's own; read-only in between.
#ifndef VISTREL_TPREFS_H
#define VISTREL_TPREFS_H

#include "libprefs.h"

class TPrefs {
public:
	// Opens the handle of the application name; fHandle stays null when
	// the store refuses.
	explicit TPrefs(const char* appName);
	~TPrefs();

	TPrefs(const TPrefs&) = delete;
	TPrefs& operator=(const TPrefs&) = delete;

	// What PREFInit returned, and the handle it gave (null while not open).
	status_t fStatus = B_NO_INIT;
	_PREFHandle* fHandle = nullptr;
	// The application name the handle was opened for (not a copy: the
	// caller's text, which lives as long as the program).
	const char* fAppName = nullptr;
};

extern TPrefs gPrefs;

#endif
