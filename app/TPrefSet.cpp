#include "TPrefSet.h"

#include "TPrefs.h"

#include "TSetMender.h"

#include <stdio.h>

#include <string>

namespace {

// The one line that tells the user what became of a damaged settings file:
// where it was moved to, or, when it stays, where it is and the command
// that removes it.
void
report_damage(const TSetMender::Outcome& outcome, const char* appName, const char* setName,
	bool user)
{
	if (outcome.Mended()) {
		printf("Settings file %s was damaged; moved it to %s and started afresh.\n",
			outcome.damagedPath.c_str(), outcome.asidePath.c_str());
	} else if (!outcome.ownCode) {
		printf(
			"The preferences add-on finds the settings set \"%s\" damaged; going on with "
			"defaults.\n",
			setName);
	} else {
		std::string path = TSetMender::SetPath(appName, setName, user);
		printf(
			"Settings file %s is damaged and stays so (%s); going on with defaults. "
			"To mend it: prefsctl remove-set %s %s%s\n",
			path.empty() ? "(settings directory)" : path.c_str(), outcome.problem.c_str(), appName,
			setName, user ? "" : " --common");
	}
	fflush(stdout);
}

} // namespace

TPrefSet::TPrefSet(TPrefs* owner, const char* setName, bool user)
{
	fOwner = owner;
	fSet = nullptr;
	fName = setName;
	fUser = user;
	if (owner != nullptr && owner->fHandle != nullptr) {
		TSetMender::Outcome outcome;
		fStatus = TSetMender::Load(owner->fHandle, owner->fAppName, setName, user, &fSet,
			&outcome);
		if (outcome.Mended() || fStatus == B_BAD_DATA)
			report_damage(outcome, owner->fAppName, setName, user);
	}
}

TPrefSet::~TPrefSet()
{
	if (fSet != nullptr)
		PREFDisposeSet(&fSet);
	fSet = nullptr;
}
