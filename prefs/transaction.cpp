// Transactions: a set file held open and exclusively locked by this
// process.
//
// Locking design
// --------------
// Three locks guard the store:
//
//   store lock   fPrefSem, "prefs sem": a semaphore used as a non-recursive
//                mutex. It guards the handle list, every handle's sets, every
//                set's count and message and the listener fields.
//   trans lock   fTransSem, "prefs trans sem": guards the fRefCount of every
//                transaction and the fTransaction of every set. It is held
//                only for a few loads and stores and never while waiting for
//                anything else, so it cannot take part in a deadlock.
//   file lock    the node lock of one set file (_klock_node_, a lock on the
//                open file description: exclusive between descriptors, in
//                this process and across processes, dropped by close). An
//                open transaction owns one descriptor and so the file lock.
//
// Order. The store's own calls take them in two orders:
//
//   load, save, reload        store lock -> file lock (a begin with the
//                             set's own fTransaction as variable)
//   dispose, remove, listen   file lock -> store lock (a begin with a fresh
//                             variable, never made with the store lock held)
//
// Two rules keep the second order from closing a cycle with the first:
//
//   1. Re-entry is tested again after every back-off. A begin that passes
//      the set's own fTransaction re-enters whatever transaction is open on
//      that set when it looks, and it looks again after each failed attempt
//      at the file lock. So when a dispose or remove registers its
//      transaction on the set while a save waits for the file (holding the
//      store lock), the save re-enters the dispose's transaction at its
//      next attempt, finishes and releases the store lock; the dispose then
//      gets the store lock. A save never waits for its own process's
//      dispose of the same set record.
//
//   2. The second order never waits for the store lock without bound while
//      the store lock's holder waits for a file. _PREFBeginAndLockStore
//      waits for the store lock in slices a little longer than the longest
//      back-off. Begins of the first order count themselves in
//      sStoreWaitsForFile while they back off; when a slice ends with that
//      count above zero, the dispose gives its file lock up, backs off and
//      starts over. This breaks the cycles that rule 1 cannot see, those
//      through another process: a save here waits for a file that a dispose
//      there holds, that dispose waits for its own store lock, whose holder
//      waits for a file that a client's transaction here holds while the
//      client waits for this process's store lock. It also covers two set
//      records that name one file.
//
// Within one call the store never holds two file locks, and the trans lock
// is innermost. A begin that holds the store lock waits only for a file
// lock held (a) by another process's store call, which ends after a
// bounded amount of work or gives the file up by rule 2, (b) by a dispose,
// remove or listen of this process, which it re-enters (rule 1) or which
// gives the file up (rule 2), or (c) by a client's transaction.
//
// What the rules cannot break is a client's own transaction: a thread that
// holds a transaction it began and then calls a store function waits for
// the store lock without bound. Two processes that each hold a client
// transaction on one set and each save or reload the other's set without a
// transaction wait on each other for good. FIXME: the store cannot free a
// client's file lock for it; the header tells clients to hold their
// transactions only around calls on the same set.
//
// Thread rules: every function here may be called from any thread. A
// transaction record belongs to the set whose fTransaction points to it (or,
// for a begin with a fresh variable, to that begin's caller); its fFd never
// changes, its fRefCount changes only under the trans lock.
#include "PrefsPrivate.h"

#include <OS.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

// Begins of the first order (store lock held) that are backing off from a
// file lock right now; read by _PREFBeginAndLockStore.
static int32 sStoreWaitsForFile = 0;

static const bigtime_t kLongestBackOff = 10000 + 0x7fff + 0x7fff;

bigtime_t _PREFBackOffTime(void)
{
	// rand() is drawn before the thread is looked up, as the back-off has
	// always done it.
	int random = rand();
	thread_id thread = find_thread(NULL);
	return 10000 + (thread & 0x7fff) + (random & 0x7fff);
}

// Re-entry: the set's open transaction is the one in the variable. With the
// set's own fTransaction as variable this holds whenever a transaction is
// open on the set. Called with the trans lock held.
static bool _PREFReenter(_PREFSet* set, _PREFTransaction** variable)
{
	_PREFTransaction* open = set->fTransaction;
	if (open == NULL || open != *variable)
		return false;
	open->fRefCount++;
	return true;
}

// A lock on a file that was deleted between this attempt's open and its
// lock (a PREFRemoveSet deletes the file while it holds the lock) guards
// nothing: whoever opens the path next gets a new file. The begin then
// starts over on the file that the path names now. Only the store deletes
// set files, and always with unlink, so the link count tells.
static bool _PREFStillNamed(int fd)
{
	struct stat opened;
	if (fstat(fd, &opened) != 0)
		return true;
	return opened.st_nlink > 0;
}

// Makes the record for a freshly locked descriptor and stores it in the
// variable and, when the set has none open, in the set.
static status_t _PREFRegister(_PREFSet* set, _PREFTransaction** variable, int fd)
{
	acquire_sem(_PREFTransSem());
	if (_PREFReenter(set, variable)) {
		// Only possible when the set's file was replaced while this begin
		// waited and another begin registered a transaction on the new file
		// in the meantime: the own-variable begin goes with that one.
		release_sem(_PREFTransSem());
		close(fd);
		return B_OK;
	}
	_PREFTransaction* transaction = (_PREFTransaction*)calloc(1, sizeof(_PREFTransaction));
	if (transaction == NULL) {
		release_sem(_PREFTransSem());
		close(fd);
		return B_NO_MEMORY;
	}
	transaction->fFd = fd;
	transaction->fRefCount = 1;
	transaction->fSet = set;
	*variable = transaction;
	if (set->fTransaction == NULL)
		set->fTransaction = transaction;
	release_sem(_PREFTransSem());
	return B_OK;
}

status_t _PREFBeginTransaction(_PREFSet* set, _PREFTransaction** variable)
{
	if (variable == NULL || set == NULL)
		return B_BAD_VALUE;
	if (acquire_sem(_PREFTransSem()) != B_OK) {
		*variable = NULL;
		return PREF_NOT_INITIALIZED;
	}
	if (_PREFReenter(set, variable)) {
		release_sem(_PREFTransSem());
		return B_OK;
	}
	*variable = NULL;
	release_sem(_PREFTransSem());

	// The own-variable begins are the store's load, save and reload, which
	// hold the store lock (rule 2 of the design above).
	const bool holdsStore = variable == &set->fTransaction;
	bool counted = false;
	status_t status;
	for (;;) {
		int fd = open(set->fPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
		if (fd < 0) {
			status_t error = status_from_errno(errno);
			if (error == B_INTERRUPTED)
				continue;
			if (error != B_BUSY) {
				status = fd;
				break;
			}
		} else {
			status_t locked = _klock_node_(fd);
			if (locked == B_OK) {
				if (_PREFStillNamed(fd)) {
					status = _PREFRegister(set, variable, fd);
					break;
				}
				close(fd);
				continue;
			}
			close(fd);
			if (locked != B_BUSY && locked != B_INTERRUPTED) {
				// A file system without node locks would make every further
				// attempt fail the same way.
				status = locked;
				break;
			}
		}

		if (holdsStore && !counted) {
			__atomic_add_fetch(&sStoreWaitsForFile, 1, __ATOMIC_SEQ_CST);
			counted = true;
		}
		snooze(_PREFBackOffTime());

		// Rule 1: whoever registered a transaction on the set meanwhile is
		// re-entered rather than waited for.
		if (acquire_sem(_PREFTransSem()) != B_OK) {
			status = PREF_NOT_INITIALIZED;
			break;
		}
		bool reentered = _PREFReenter(set, variable);
		release_sem(_PREFTransSem());
		if (reentered) {
			status = B_OK;
			break;
		}
	}
	if (counted)
		__atomic_sub_fetch(&sStoreWaitsForFile, 1, __ATOMIC_SEQ_CST);
	return status;
}

status_t _PREFEndTransaction(_PREFTransaction* transaction)
{
	if (transaction == NULL)
		return B_BAD_VALUE;
	if (acquire_sem(_PREFTransSem()) != B_OK)
		return PREF_NOT_INITIALIZED;
	bool last = transaction->fRefCount-- == 1;
	if (last && transaction->fSet->fTransaction == transaction)
		transaction->fSet->fTransaction = NULL;
	release_sem(_PREFTransSem());
	if (last) {
		close(transaction->fFd);
		free(transaction);
	}
	return B_OK;
}

status_t _PREFBeginAndLockStore(_PREFSet* set, _PREFTransaction** transaction)
{
	for (;;) {
		status_t status = _PREFBeginTransaction(set, transaction);
		if (status != B_OK)
			return status;
		for (;;) {
			// A slice outlasts the longest back-off, so that a save of this
			// process that waits for this very file re-enters it (rule 1)
			// before the slice ends.
			status = acquire_sem_etc(_PREFStoreSem(), 1, B_RELATIVE_TIMEOUT,
				kLongestBackOff + _PREFBackOffTime());
			if (status == B_OK)
				return B_OK;
			if (status != B_TIMED_OUT && status != B_INTERRUPTED) {
				_PREFEndTransaction(*transaction);
				*transaction = NULL;
				return PREF_NOT_INITIALIZED;
			}
			if (__atomic_load_n(&sStoreWaitsForFile, __ATOMIC_SEQ_CST) > 0)
				break;
		}
		// Rule 2: the store lock's holder waits for a file; let ours go.
		_PREFEndTransaction(*transaction);
		*transaction = NULL;
		snooze(_PREFBackOffTime());
	}
}

status_t PREFBeginTransaction(_PREFSet* set, _PREFTransaction** transaction)
{
	PREF_FORWARD(PREFBeginTransaction, set, transaction);
	return _PREFBeginTransaction(set, transaction);
}

status_t PREFEndTransaction(_PREFTransaction* transaction)
{
	PREF_FORWARD(PREFEndTransaction, transaction);
	return _PREFEndTransaction(transaction);
}
