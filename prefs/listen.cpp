// Change listening: a thread per listened set ("pref listen func") that
// looks at the set file every POLL_INTERVAL and calls the client's callback
// when the file has changed.
//
// What counts as a change: the file's modification and status-change times,
// to the nanosecond, its size, and its identity (device and node). A save
// writes into the file itself, which changes its times as finely as the file
// system's clock ticks: a save that keeps the size and falls in the tick of
// the look before it shows only with the next change. A file removed and
// made again shows as well. A file that is
// gone at a look ends the listener, without a callback. The first look is
// taken by PREFListen itself, before it returns, so that a change made right
// after the call is reported; the baseline of each later look is what that
// look saw, taken before the callback runs, so that a change made while the
// callback runs is reported at the next look.
//
// Thread rules
// ------------
// The set's listener fields (fCallback, fCallbackData, fListenThread,
// fListenSem, fListening) are written only with the store lock held. The
// listener thread takes no lock: it reads the set's fPath, which does not
// change while the set is loaded, and fListening and fListenThread, which it
// reads and everybody writes with atomic operations. The callback, its data,
// its baseline and the semaphore it waits on are the thread's own copies
// (the _PREFListener record), so the set's fields may describe a newer
// listener while an old thread winds down.
//
// A listener thread keeps polling while fListening is 1 and fListenThread
// names it. Stopping one takes two steps:
//
//   signal  with the store lock held: fListening (or fListenThread) is
//           cleared and fListenSem released once, which wakes the thread.
//   join    with no lock held: wait_for_thread, then delete_sem.
//
// No thread is ever waited for while the store lock is held, because the
// thread's callback may be inside a store call waiting for that lock. The
// release of a set record uses _PREFSignalListener and _PREFJoinListener
// (handles.cpp), so no listener runs on a freed set. PREFListen takes the
// old listener off the set under the store lock ("claims" it), then joins it
// after releasing the lock, takes the first look at the file with no lock
// held, and takes the store lock again to install its listener; a
// concurrent PREFListen on the same set may have installed one meanwhile:
// that one is claimed as well and joined after the lock is released. Every
// listener thread is thus joined exactly once, by whoever claimed it or by
// the release of its set, and when two PREFListen calls race, the one that
// installs last wins and both return with the other's listener stopped.
// PREFListen takes no file lock and never creates the file.
//
// A callback may release its own set or call PREFListen on it. Its thread
// cannot wait for itself: it is marked as orphaned instead and ends when the
// callback returns, without touching the set again. Every listener thread
// holds a pin of its set (fPins) from its spawn to its end, so the record
// outlives a callback that is still running when another thread releases
// the set without waiting for it (because the callback orphaned itself
// first); calls on the released set give B_BAD_VALUE. FIXME: nobody waits for
// an orphaned thread, so the kernel kit keeps its small thread record until
// the process ends; the kit offers no way to let go of a thread. A callback
// that releases another listened set waits for that set's listener; two
// callbacks that release each other's sets at the same moment wait for each
// other for good.
#include "PrefsPrivate.h"

#include <errno.h>
#include <new>
#include <sys/stat.h>

namespace {

// What a look at the set's file saw.
struct _PREFLook {
	struct timespec fModified;
	struct timespec fChanged;
	off_t fSize;
	dev_t fDevice;
	ino_t fNode;

	explicit _PREFLook(const struct stat& info)
		: fModified(info.st_mtim)
		, fChanged(info.st_ctim)
		, fSize(info.st_size)
		, fDevice(info.st_dev)
		, fNode(info.st_ino)
	{
	}

	bool operator==(const _PREFLook& other) const
	{
		return fModified.tv_sec == other.fModified.tv_sec
			&& fModified.tv_nsec == other.fModified.tv_nsec
			&& fChanged.tv_sec == other.fChanged.tv_sec
			&& fChanged.tv_nsec == other.fChanged.tv_nsec && fSize == other.fSize
			&& fDevice == other.fDevice && fNode == other.fNode;
	}
};

// What one listener thread owns. Made by PREFListen, handed to the thread
// at its spawn and deleted by the thread when it ends.
struct _PREFListener {
	_PREFSet* fSet;
	_PREFListenCallback fCallback;
	void* fData;
	sem_id fSem;
	// The file as the last look saw it.
	_PREFLook fBaseline;
	// Set, on the listener's own thread, when its callback released the set
	// or replaced the listener.
	bool fOrphaned;
};

// A listener taken off its set, to be stopped once the store lock is
// released.
struct _PREFClaimed {
	thread_id fThread;
	sem_id fSem;
};

// The listener that runs on this thread, if the thread is a listener.
thread_local _PREFListener* sCurrentListener = nullptr;

}

// Called with the store lock held.
static _PREFClaimed
_PREFClaimListener(_PREFSet* set)
{
	_PREFClaimed claimed = {set->fListenThread, set->fListenSem};
	__atomic_store_n(&set->fListening, 0, __ATOMIC_RELEASE);
	__atomic_store_n(&set->fListenThread, 0, __ATOMIC_RELEASE);
	set->fListenSem = 0;
	set->fCallback = NULL;
	set->fCallbackData = NULL;
	if (claimed.fSem > 0)
		release_sem(claimed.fSem);
	return claimed;
}

// Called with no lock held.
static void
_PREFEndListener(_PREFClaimed claimed)
{
	if (claimed.fThread > 0) {
		if (claimed.fThread == find_thread(NULL)) {
			if (sCurrentListener != nullptr)
				sCurrentListener->fOrphaned = true;
		} else {
			status_t exitValue;
			wait_for_thread(claimed.fThread, &exitValue);
		}
	}
	if (claimed.fSem > 0)
		delete_sem(claimed.fSem);
}

static bool
_PREFStillListening(_PREFSet* set)
{
	return __atomic_load_n(&set->fListening, __ATOMIC_ACQUIRE) != 0
		&& __atomic_load_n(&set->fListenThread, __ATOMIC_ACQUIRE) == find_thread(NULL);
}

static status_t
_PREFPoll(_PREFListener* listener)
{
	_PREFSet* set = listener->fSet;
	if (listener->fCallback == NULL)
		return B_ERROR;

	for (;;) {
		bigtime_t interval = __atomic_load_n(&POLL_INTERVAL, __ATOMIC_RELAXED);
		if (acquire_sem_etc(listener->fSem, 1, B_RELATIVE_TIMEOUT, interval) != B_TIMED_OUT)
			return B_OK;
		if (!_PREFStillListening(set))
			return B_OK;
		struct stat info;
		if (stat(set->fPath, &info) != 0)
			return status_from_errno(errno);
		_PREFLook look(info);
		if (look == listener->fBaseline)
			continue;

		listener->fBaseline = look;
		listener->fCallback(set, listener->fData);
		if (listener->fOrphaned)
			return B_OK;
	}
}

// The listener thread. Its argument is its _PREFListener record, not the
// set itself, so that it never needs the set's callback fields.
static int32
_PREFListenFunc(void* data)
{
	_PREFListener* listener = static_cast<_PREFListener*>(data);
	_PREFSet* set = listener->fSet;
	sCurrentListener = listener;
	status_t result = _PREFPoll(listener);
	sCurrentListener = nullptr;
	delete listener;
	// The thread's pin kept the set while its callback ran, also when the
	// callback released the set or another thread did meanwhile.
	_PREFUnpinSet(set);
	return result;
}

void
_PREFSignalListener(_PREFSet* set)
{
	__atomic_store_n(&set->fListening, 0, __ATOMIC_RELEASE);
	if (set->fListenSem > 0)
		release_sem(set->fListenSem);
}

void
_PREFJoinListener(_PREFSet* set)
{
	_PREFClaimed claimed = {set->fListenThread, set->fListenSem};
	__atomic_store_n(&set->fListenThread, 0, __ATOMIC_RELEASE);
	set->fListenSem = 0;
	_PREFEndListener(claimed);
}

// Makes the semaphore and the suspended thread of a new listener and lets
// the set's fields describe it. Called with the store lock held, on a set
// without a listener.
static status_t
_PREFStartListener(_PREFSet* set, _PREFListenCallback callback, void* data,
	const struct stat& firstLook)
{
	_PREFListener* listener = new (std::nothrow)
		_PREFListener{set, callback, data, -1, _PREFLook(firstLook), false};
	if (listener == NULL)
		return B_NO_MEMORY;
	listener->fSem = create_sem(0, "prefs listen sem");
	if (listener->fSem < 0) {
		status_t status = listener->fSem;
		delete listener;
		return status;
	}
	// The thread's pin, let go when the thread ends. The set holds its
	// handle's pin meanwhile, since it is not released.
	__atomic_add_fetch(&set->fPins, 1, __ATOMIC_ACQ_REL);
	thread_id thread = spawn_thread(_PREFListenFunc, "pref listen func", B_LOW_PRIORITY, listener);
	if (thread < 0) {
		__atomic_sub_fetch(&set->fPins, 1, __ATOMIC_ACQ_REL);
		delete_sem(listener->fSem);
		delete listener;
		return thread;
	}
	set->fCallbackData = data;
	set->fCallback = callback;
	set->fListenSem = listener->fSem;
	__atomic_store_n(&set->fListenThread, thread, __ATOMIC_RELEASE);
	__atomic_store_n(&set->fListening, 1, __ATOMIC_RELEASE);
	return B_OK;
}

status_t
PREFListen(_PREFSet* set, _PREFListenCallback callback, void* data)
{
	PREF_FORWARD(PREFListen, set, callback, data);
	if (set == NULL || callback == NULL)
		return B_BAD_VALUE;

	// The old listener is stopped before anything waits for the file: its
	// callback may be inside a store call that needs the store lock.
	if (acquire_sem(_PREFStoreSem()) != B_OK)
		return PREF_NOT_INITIALIZED;
	if (set->fReleased) {
		release_sem(_PREFStoreSem());
		return B_BAD_VALUE;
	}
	_PREFClaimed old = _PREFClaimListener(set);
	release_sem(_PREFStoreSem());
	_PREFEndListener(old);

	// The first look: a change made once this call has returned is one
	// that the listener reports. A missing file has nothing to listen to.
	struct stat firstLook;
	if (stat(set->fPath, &firstLook) != 0)
		return status_from_errno(errno);

	if (acquire_sem(_PREFStoreSem()) != B_OK)
		return PREF_NOT_INITIALIZED;
	if (set->fReleased) {
		// Released while this call looked at the file: only a callback of
		// the set's listener can get here, and its set is kept for it.
		release_sem(_PREFStoreSem());
		return B_BAD_VALUE;
	}
	_PREFClaimed raced = _PREFClaimListener(set);
	status_t status = _PREFStartListener(set, callback, data, firstLook);
	if (status == B_OK)
		status = resume_thread(set->fListenThread);
	release_sem(_PREFStoreSem());
	_PREFEndListener(raced);
	return status;
}
