#include "TPrefSet.h"

#include "TPrefs.h"

TPrefSet::TPrefSet(TPrefs* owner, const char* setName, bool user)
{
	fOwner = owner;
	fSet = nullptr;
	if (owner != nullptr && owner->fHandle != nullptr)
		fStatus = PREFLoadSet(owner->fHandle, setName, user, &fSet);
}

TPrefSet::~TPrefSet()
{
	if (fSet != nullptr)
		PREFDisposeSet(&fSet);
	fSet = nullptr;
}
