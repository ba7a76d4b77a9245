// Settings sets: loading, re-reading, saving, disposing of and removing the
// files of an application's sets.
//
// Thread rules: set records, their counts and messages belong to the store
// lock. A call that needs the set's file takes its file lock first, with no
// lock held, and the store lock after it (transaction.cpp explains why that
// cannot deadlock). A new set's record is private to its load until the
// load puts it into the handle's list, so its file is read without the
// store lock. Dispose takes the store lock alone.
#include "PrefsPrivate.h"

#include <Message.h>

#include <errno.h>
#include <new>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const uint32 kLoadFlags = PREF_LOAD_EXISTING | PREF_LOAD_DAMAGED;

// The record of the path in the handle's list, or null. Store lock held.
static _PREFSet*
_PREFFindSet(_PREFHandle* handle, const char* path)
{
	for (_PREFSet* set = handle->fSets; set != NULL; set = set->fNext) {
		if (strcmp(set->fPath, path) == 0)
			return set;
	}
	return NULL;
}

// Hands out one more hold of a loaded record. A record of a damaged file is
// handed out only to a load that asked for damaged files. Store lock held.
static status_t
_PREFShare(_PREFSet* set, uint32 flags, _PREFSet** out)
{
	if (set->fDamaged && (flags & PREF_LOAD_DAMAGED) == 0)
		return B_BAD_DATA;
	set->fRefCount++;
	*out = set;
	return B_OK;
}

// Reads a new, private record's file into its message, inside a transaction
// of its own.
static status_t
_PREFReadNewSet(_PREFSet* set, uint32 flags, uint32 openMode)
{
	_PREFTransaction* transaction;
	status_t status = _PREFJoinTransaction(set, openMode, &transaction);
	if (status != B_OK)
		return status;
	bool shortFile;
	status = _PREFReadSetFile(transaction, &set->fMessage, &shortFile, &set->fCopy);
	_PREFEndTransaction(transaction);
	if (status == B_BAD_DATA && (flags & PREF_LOAD_DAMAGED) != 0) {
		set->fDamaged = true;
		set->fMessage = new (std::nothrow) BMessage();
		status = set->fMessage != NULL ? B_OK : B_NO_MEMORY;
	}
	return status;
}

static status_t
_PREFLoadSet(_PREFHandle* handle, const char* name, bool user, uint32 flags, _PREFSet** out)
{
	if (out == NULL)
		return B_BAD_VALUE;
	*out = NULL;
	if (handle == NULL || name == NULL || (flags & ~kLoadFlags) != 0)
		return B_BAD_VALUE;
	const bool existing = (flags & PREF_LOAD_EXISTING) != 0;

	char path[B_PATH_NAME_LENGTH];
	size_t baseLength = 0;
	status_t status = _PREFBuildPath(handle, name, user, path, sizeof(path), &baseLength);
	if (status != B_OK)
		return status;
	const size_t directory = strrchr(path, '/') - path;

	if (acquire_sem(_PREFStoreSem()) != B_OK)
		return PREF_NOT_INITIALIZED;
	if (_PREFSet* loaded = _PREFFindSet(handle, path)) {
		status = _PREFShare(loaded, flags, out);
		release_sem(_PREFStoreSem());
		return status;
	}
	bool known = _PREFKnowsDirectory(handle, path, directory);
	release_sem(_PREFStoreSem());

	// The directories are made once per handle; a load of an existing set
	// makes none.
	if (!known && !existing) {
		status = _PREFMakeDirectories(handle, path, user);
		if (status != B_OK)
			return status;
	}

	_PREFSet* set = (_PREFSet*)calloc(1, sizeof(_PREFSet));
	if (set != NULL)
		set->fPath = strdup(path);
	if (set == NULL || set->fPath == NULL) {
		free(set);
		return B_NO_MEMORY;
	}
	set->fHandle = handle;
	set->fRefCount = 1;
	set->fPins = 1;
	set->fBaseLength = baseLength;

	const uint32 openMode = existing ? 0 : PREF_OPEN_CREATE;
	status = _PREFReadNewSet(set, flags, openMode);
	if (status == B_ENTRY_NOT_FOUND && known && !existing) {
		// A directory that this handle had made is gone (another process
		// removed the application's sets): it is made again, once.
		known = false;
		status = _PREFMakeDirectories(handle, path, user);
		if (status == B_OK)
			status = _PREFReadNewSet(set, flags, openMode);
	}
	if (status != B_OK) {
		_PREFUnpinSet(set);
		return status;
	}

	if (acquire_sem(_PREFStoreSem()) != B_OK) {
		_PREFUnpinSet(set);
		return PREF_NOT_INITIALIZED;
	}
	if (!known)
		_PREFAddDirectory(handle, path, directory);
	if (_PREFSet* loaded = _PREFFindSet(handle, path)) {
		// Another thread loaded the set meanwhile: its record is the one.
		status = _PREFShare(loaded, flags, out);
		release_sem(_PREFStoreSem());
		_PREFUnpinSet(set);
		return status;
	}
	set->fNext = handle->fSets;
	handle->fSets = set;
	*out = set;
	release_sem(_PREFStoreSem());
	return B_OK;
}

status_t
PREFLoadSet(_PREFHandle* handle, const char* name, bool user, _PREFSet** out)
{
	PREF_FORWARD(PREFLoadSet, handle, name, user, out);
	return _PREFLoadSet(handle, name, user, 0, out);
}

status_t
PREFLoadSetEtc(_PREFHandle* handle, const char* name, bool user, uint32 flags, _PREFSet** out)
{
	// An add-on offers the plain load only.
	if (_PREFLoadCallbacks() == B_OK) {
		if (flags == 0)
			return fCallbacks.PREFLoadSet(handle, name, user, out);
		if (out != NULL)
			*out = NULL;
		return B_UNSUPPORTED;
	}
	return _PREFLoadSet(handle, name, user, flags, out);
}

// What every call on a loaded set checks first. The order keeps the answer
// of a store without locks the same for every argument.
static status_t
_PREFCheckSet(_PREFSet* set)
{
	if (_PREFStoreSem() < 0)
		return PREF_NOT_INITIALIZED;
	if (set == NULL)
		return B_BAD_VALUE;
	return B_OK;
}

// Runs work on a loaded set's file inside the set's own transaction (the one
// open on the set, or a new one), first taking the file lock with no lock
// held, then the store lock, held while the work reads or writes.
static status_t
_PREFWithFile(_PREFSet* set, uint32 openMode, status_t (*work)(_PREFSet*, _PREFTransaction*))
{
	status_t status = _PREFCheckSet(set);
	if (status != B_OK)
		return status;
	if (set->fDamaged)
		return B_BAD_DATA;

	_PREFTransaction* transaction;
	status = _PREFJoinTransaction(set, openMode, &transaction);
	if (status != B_OK)
		return status;
	if (acquire_sem(_PREFStoreSem()) != B_OK) {
		_PREFEndTransaction(transaction);
		return PREF_NOT_INITIALIZED;
	}
	// A set released while this call waited for its file (only a listener's
	// callback can still call with it) is left alone.
	status = set->fReleased ? B_BAD_VALUE : work(set, transaction);
	release_sem(_PREFStoreSem());
	_PREFEndTransaction(transaction);
	return status;
}

static status_t
_PREFRereadSet(_PREFSet* set, _PREFTransaction* transaction)
{
	BMessage* fresh = NULL;
	bool shortFile;
	status_t status = _PREFReadSetFile(transaction, &fresh, &shortFile, &set->fCopy);
	if (status == B_OK && shortFile) {
		// A file too short for a length holds no set to reload.
		status = B_ERROR;
	} else if (status == B_OK) {
		*set->fMessage = *fresh;
	}
	delete fresh;
	return status;
}

// Writes the set file's bytes for the set's message: the length, then the
// flattened message.
static status_t
_PREFWriteSet(_PREFSet* set, _PREFTransaction* transaction)
{
	ssize_t length = set->fMessage->FlattenedSize();
	if (length < 0 || length > INT32_MAX - (ssize_t)sizeof(int32))
		return B_NO_MEMORY;
	size_t size = sizeof(int32) + length;
	char* bytes = (char*)malloc(size);
	if (bytes == NULL)
		return B_NO_MEMORY;
	int32 header = (int32)length;
	memcpy(bytes, &header, sizeof(header));
	if (set->fMessage->Flatten(bytes + sizeof(header), length) != B_OK) {
		free(bytes);
		return B_NO_MEMORY;
	}
	return _PREFWriteSetFile(transaction, bytes, size, &set->fCopy);
}

status_t
PREFReloadSet(_PREFSet* set)
{
	PREF_FORWARD(PREFReloadSet, set);
	// A reload creates no file: a missing one is B_ENTRY_NOT_FOUND.
	return _PREFWithFile(set, 0, _PREFRereadSet);
}

status_t
PREFSaveSet(_PREFSet* set)
{
	PREF_FORWARD(PREFSaveSet, set);
	return _PREFWithFile(set, PREF_OPEN_CREATE, _PREFWriteSet);
}

// Whether a transaction is open on the set in this process. Store lock held.
static bool
_PREFInTransaction(_PREFSet* set)
{
	acquire_sem(_PREFTransSem());
	bool open = set->fTransaction != NULL;
	release_sem(_PREFTransSem());
	return open;
}

status_t
PREFDisposeSet(_PREFSet** variable)
{
	PREF_FORWARD(PREFDisposeSet, variable);
	if (variable == NULL || *variable == NULL)
		return B_BAD_VALUE;
	_PREFSet* set = *variable;

	// Releasing writes nothing and opens nothing. Only the last holder waits,
	// and only for a transaction of this process on the set, whose record
	// goes with the set.
	for (;;) {
		if (acquire_sem(_PREFStoreSem()) != B_OK)
			return PREF_NOT_INITIALIZED;
		if (set->fReleased) {
			release_sem(_PREFStoreSem());
			return B_BAD_VALUE;
		}
		if (set->fRefCount > 1) {
			set->fRefCount--;
			release_sem(_PREFStoreSem());
			return B_OK;
		}
		if (!_PREFInTransaction(set))
			break;
		release_sem(_PREFStoreSem());
		snooze(_PREFBackOffTime());
	}
	_PREFDetachSet(set);
	*variable = NULL;
	release_sem(_PREFStoreSem());
	_PREFFreeSet(set);
	return B_OK;
}

status_t
PREFRemoveSet(_PREFSet* set)
{
	PREF_FORWARD(PREFRemoveSet, set);
	status_t status = _PREFCheckSet(set);
	if (status != B_OK)
		return status;

	// The file is deleted while this process holds its lock, so that no
	// other process can write it between the unlock and the unlink and lose
	// that write with it; a process that waited for the lock finds the name
	// gone. A file that is missing already leaves only the record to free:
	// the set is gone, as asked.
	_PREFTransaction* transaction = NULL;
	status = _PREFBeginTransaction(set, &transaction, 0);
	if (status == B_ENTRY_NOT_FOUND)
		status = B_OK;
	else if (status != B_OK)
		return status;

	if (acquire_sem(_PREFStoreSem()) != B_OK) {
		if (transaction != NULL)
			_PREFEndTransaction(transaction);
		return PREF_NOT_INITIALIZED;
	}
	if (set->fReleased || set->fRefCount > 1) {
		status = set->fReleased ? B_BAD_VALUE : PREF_IN_USE;
		release_sem(_PREFStoreSem());
		if (transaction != NULL)
			_PREFEndTransaction(transaction);
		return status;
	}

	if (transaction != NULL) {
		if (unlink(set->fPath) != 0 && errno != ENOENT)
			status = status_from_errno(errno);
		_PREFEndTransaction(transaction);
	}
	_PREFDetachSet(set);
	release_sem(_PREFStoreSem());
	_PREFFreeSet(set);
	return status;
}
