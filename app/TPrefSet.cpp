#include "TPrefSet.h"

#include "TPrefs.h"

#include <FindDirectory.h>
#include <Path.h>

#include <stdio.h>

namespace {

// The one line that tells the user about a damaged settings file: where it
// is, and the command that removes it.
void
ReportDamagedSet(const char* appName, const char* setName, bool user)
{
	BPath base;
	if (find_directory(user ? B_USER_SETTINGS_DIRECTORY : B_COMMON_SETTINGS_DIRECTORY, &base,
			false)
		!= B_OK)
		base.SetTo("(settings directory)");
	printf(
		"Settings file %s/_LP_%s%s/%s is damaged; going on with defaults. "
		"To mend it: prefsctl remove-set %s %s%s\n",
		base.Path(), appName, user ? "" : "/(libprefs common)", setName, appName, setName,
		user ? "" : " --common");
	fflush(stdout);
}

} // namespace

TPrefSet::TPrefSet(TPrefs* owner, const char* setName, bool user)
{
	fOwner = owner;
	fSet = nullptr;
	if (owner != nullptr && owner->fHandle != nullptr) {
		fStatus = PREFLoadSet(owner->fHandle, setName, user, &fSet);
		if (fStatus == B_BAD_DATA)
			ReportDamagedSet(owner->fAppName, setName, user);
	}
}

TPrefSet::~TPrefSet()
{
	if (fSet != nullptr)
		PREFDisposeSet(&fSet);
	fSet = nullptr;
}
