// Application handles: the store's globals, opening and releasing handles,
// removing an application's trees, and the release of set records.
//
// Thread rules: the handle list, every handle and every set's place in its
// handle's list belong to the store lock (fPrefSem). POLL_INTERVAL is written
// here and read by listener threads, always with atomic operations.
#include "PrefsPrivate.h"

#include <Message.h>

#include <new>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" {
_PREFHandle* fPrefs = NULL;
sem_id fPrefSem = -1;
sem_id fTransSem = -1;
bigtime_t POLL_INTERVAL = 9000000;
}

static const char* const kVersion = "simple libprefs.so version 1.2.4";

// "POLL_INTERVAL" holds a count of seconds, milliseconds or microseconds,
// told apart by its size.
static void
_PREFReadPollInterval(void)
{
	const char* text = getenv("POLL_INTERVAL");
	if (text == NULL)
		return;
	uint32 value = (uint32)strtol(text, NULL, 10);
	if (value == 0)
		return;
	uint32 microseconds;
	if (value <= 3999)
		microseconds = value * 1000000u;
	else if (value <= 499999)
		microseconds = value * 1000u;
	else
		microseconds = value;
	__atomic_store_n(&POLL_INTERVAL, (bigtime_t)microseconds, __ATOMIC_RELAXED);
}

// Takes the store lock, creating both semaphores when the store has none; a
// thread that creates them holds the store lock from the start. When the
// store is torn down while this thread waits for the lock (another thread
// released the last handle of another name), it starts over rather than
// failing.
static status_t
_PREFSetUpStore(void)
{
	for (;;) {
		sem_id store = _PREFStoreSem();
		if (store == -1) {
			sem_id created = create_sem(0, "prefs sem");
			if (created < 0)
				return created;
			sem_id expected = -1;
			if (!__atomic_compare_exchange_n(&fPrefSem, &expected, created, false,
					__ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
				delete_sem(created);
				continue;
			}
			sem_id trans = create_sem(1, "prefs trans sem");
			if (trans < 0) {
				__atomic_store_n(&fPrefSem, -1, __ATOMIC_RELEASE);
				delete_sem(created);
				return trans;
			}
			__atomic_store_n(&fTransSem, trans, __ATOMIC_RELEASE);
			return B_OK;
		}
		status_t status = acquire_sem(store);
		if (status == B_OK)
			return B_OK;
		if (_PREFStoreSem() == store)
			return status;
	}
}

// Deletes both semaphores while holding the store lock, which is never
// released: every waiter gets an error and reports PREF_NOT_INITIALIZED.
static void
_PREFTearDown(void)
{
	sem_id trans = __atomic_exchange_n(&fTransSem, -1, __ATOMIC_ACQ_REL);
	delete_sem(trans);
	sem_id store = __atomic_exchange_n(&fPrefSem, -1, __ATOMIC_ACQ_REL);
	delete_sem(store);
}

// The end of a call that changed the list: the last handle takes the store
// down with it.
static void
_PREFUnlockOrTearDown(void)
{
	if (fPrefs == NULL)
		_PREFTearDown();
	else
		release_sem(_PREFStoreSem());
}

// Takes the store lock and finds the handle's link in the list. On B_OK the
// caller holds the lock; otherwise it is released, and an empty list has
// been torn down.
static status_t
_PREFLockHandle(_PREFHandle* handle, _PREFHandle*** link)
{
	if (acquire_sem(_PREFStoreSem()) != B_OK)
		return PREF_NOT_INITIALIZED;
	if (fPrefs == NULL) {
		_PREFTearDown();
		return PREF_NOT_FOUND;
	}
	for (*link = &fPrefs; **link != NULL; *link = &(**link)->fNext) {
		if (**link == handle)
			return B_OK;
	}
	release_sem(_PREFStoreSem());
	return PREF_NOT_FOUND;
}

// Detaches every set of the handle and returns them chained through fNext,
// to be freed once the store lock is released.
static _PREFSet*
_PREFDetachAll(_PREFHandle* handle)
{
	_PREFSet* detached = NULL;
	while (handle->fSets != NULL) {
		_PREFSet* set = handle->fSets;
		_PREFDetachSet(set);
		set->fNext = detached;
		detached = set;
	}
	return detached;
}

static void
_PREFFreeAll(_PREFSet* detached)
{
	while (detached != NULL) {
		_PREFSet* next = detached->fNext;
		_PREFFreeSet(detached);
		detached = next;
	}
}

static void
_PREFUnlinkAndFree(_PREFHandle** link)
{
	_PREFHandle* handle = *link;
	*link = handle->fNext;
	_PREFFreeDirectories(handle);
	free(handle->fName);
	free(handle);
}

void
_PREFDetachSet(_PREFSet* set)
{
	for (_PREFSet** link = &set->fHandle->fSets; *link != NULL; link = &(*link)->fNext) {
		if (*link == set) {
			*link = set->fNext;
			break;
		}
	}
	set->fNext = NULL;
	set->fRefCount = 0;

	// From here no call starts work on the set. A transaction open on it
	// belongs to whoever holds it: it is taken off the set, and its last
	// holder's end closes it without looking at the set again.
	acquire_sem(_PREFTransSem());
	set->fReleased = true;
	_PREFTransaction* transaction = set->fTransaction;
	set->fTransaction = NULL;
	if (transaction != NULL)
		__atomic_store_n(&transaction->fSet, (_PREFSet*)NULL, __ATOMIC_RELEASE);
	release_sem(_PREFTransSem());

	_PREFSignalListener(set);
}

void
_PREFFreeSet(_PREFSet* set)
{
	_PREFJoinListener(set);
	_PREFUnpinSet(set);
}

void
_PREFUnpinSet(_PREFSet* set)
{
	if (__atomic_sub_fetch(&set->fPins, 1, __ATOMIC_ACQ_REL) != 0)
		return;
	free(set->fPath);
	delete set->fMessage;
	_PREFClearCopy(&set->fCopy);
	free(set);
}

const char*
PREFVersion(int32* first, int32* second)
{
	PREF_FORWARD(PREFVersion, first, second);
	if (first != NULL)
		*first = 124;
	if (second != NULL)
		*second = 120;
	return kVersion;
}

status_t
PREFInit(const char* name, _PREFHandle** out)
{
	PREF_FORWARD(PREFInit, name, out);
	_PREFReadPollInterval();
	if (out == NULL)
		return B_BAD_VALUE;
	*out = NULL;
	if (name == NULL || strchr(name, '/') != NULL)
		return B_BAD_VALUE;

	status_t status = _PREFSetUpStore();
	if (status != B_OK)
		return status;

	for (_PREFHandle* handle = fPrefs; handle != NULL; handle = handle->fNext) {
		if (strcmp(handle->fName, name) == 0) {
			handle->fRefCount++;
			*out = handle;
			release_sem(_PREFStoreSem());
			return B_OK;
		}
	}

	_PREFHandle* handle = (_PREFHandle*)calloc(1, sizeof(_PREFHandle));
	if (handle != NULL)
		handle->fName = strdup(name);
	if (handle == NULL || handle->fName == NULL) {
		free(handle);
		release_sem(_PREFStoreSem());
		return B_NO_MEMORY;
	}
	handle->fRefCount = 1;
	handle->fNext = fPrefs;
	fPrefs = handle;
	*out = handle;
	release_sem(_PREFStoreSem());
	return B_OK;
}

status_t
PREFShutdown(_PREFHandle* handle)
{
	PREF_FORWARD(PREFShutdown, handle);
	_PREFHandle** link;
	status_t status = _PREFLockHandle(handle, &link);
	if (status != B_OK)
		return status;

	_PREFSet* detached = NULL;
	if (--handle->fRefCount <= 0) {
		detached = _PREFDetachAll(handle);
		_PREFUnlinkAndFree(link);
	}
	_PREFUnlockOrTearDown();
	_PREFFreeAll(detached);
	return B_OK;
}

status_t
PREFRemoveApp(_PREFHandle* handle)
{
	PREF_FORWARD(PREFRemoveApp, handle);
	_PREFHandle** link;
	status_t status = _PREFLockHandle(handle, &link);
	if (status != B_OK)
		return status;
	if (handle->fRefCount > 1) {
		release_sem(_PREFStoreSem());
		return PREF_IN_USE;
	}

	_PREFSet* detached = _PREFDetachAll(handle);

	// The user tree first; the common tree only when that went well. The
	// directories themselves stay, empty; nothing is made.
	status = _PREFRemoveApplication(handle, true);
	if (status == B_OK)
		status = _PREFRemoveApplication(handle, false);

	_PREFUnlinkAndFree(link);
	_PREFUnlockOrTearDown();
	_PREFFreeAll(detached);
	return status;
}
