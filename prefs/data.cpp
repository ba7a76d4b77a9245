// Data access: single entries of a loaded set's message, in memory only.
//
// Thread rules: each call holds the store lock around its work on the
// message, so entries of one set may be read and written from several
// threads. What PREFGetMessage and PREFGetData hand out is used without it.
#include "PrefsPrivate.h"

#include <Message.h>

// A store without locks answers PREF_NOT_INITIALIZED whatever the arguments;
// a missing set or name is refused before the lock is taken.
static status_t
_PREFCheckArguments(const _PREFSet* set, const char* name)
{
	if (_PREFStoreSem() < 0)
		return PREF_NOT_INITIALIZED;
	return set == NULL || name == NULL ? B_BAD_VALUE : B_OK;
}

BMessage*
PREFGetMessage(_PREFSet* set)
{
	PREF_FORWARD(PREFGetMessage, set);
	if (set == NULL || acquire_sem(_PREFStoreSem()) != B_OK)
		return NULL;
	BMessage* message = set->fReleased ? NULL : set->fMessage;
	release_sem(_PREFStoreSem());
	return message;
}

status_t
PREFGetData(_PREFSet* set, const char* name, const void** data, ssize_t* size, type_code* type)
{
	PREF_FORWARD(PREFGetData, set, name, data, size, type);
	status_t checked = _PREFCheckArguments(set, name);
	if (checked != B_OK)
		return checked;
	if (data == NULL || size == NULL || type == NULL)
		return B_BAD_VALUE;
	if (acquire_sem(_PREFStoreSem()) != B_OK)
		return PREF_NOT_INITIALIZED;
	if (set->fReleased) {
		release_sem(_PREFStoreSem());
		return B_BAD_VALUE;
	}
	// The entry's own type, whatever it is: the caller compares it.
	status_t status = set->fMessage->GetInfo(name, type);
	if (status == B_OK)
		status = set->fMessage->FindData(name, *type, 0, data, size);
	release_sem(_PREFStoreSem());
	return status == B_OK ? B_OK : PREF_NOT_FOUND;
}

status_t
PREFSetData(_PREFSet* set, const char* name, const void* data, ssize_t size, type_code type)
{
	PREF_FORWARD(PREFSetData, set, name, data, size, type);
	status_t checked = _PREFCheckArguments(set, name);
	if (checked != B_OK)
		return checked;
	if (data == NULL && size != 0)
		return B_BAD_VALUE;
	if (acquire_sem(_PREFStoreSem()) != B_OK)
		return PREF_NOT_INITIALIZED;
	if (set->fReleased) {
		release_sem(_PREFStoreSem());
		return B_BAD_VALUE;
	}
	// The entry is replaced whole, whatever its old type or item count.
	set->fMessage->RemoveName(name);
	status_t status = set->fMessage->AddData(name, type, data, size, true, 1);
	release_sem(_PREFStoreSem());
	return status;
}

status_t
PREFDelete(_PREFSet* set, const char* name)
{
	PREF_FORWARD(PREFDelete, set, name);
	status_t checked = _PREFCheckArguments(set, name);
	if (checked != B_OK)
		return checked;
	if (acquire_sem(_PREFStoreSem()) != B_OK)
		return PREF_NOT_INITIALIZED;
	status_t status = set->fReleased ? B_BAD_VALUE : set->fMessage->RemoveName(name);
	release_sem(_PREFStoreSem());
	return status;
}
