// Transactions: a set file held open and locked by this process.
//
// Locking design
// --------------
// Three locks guard the store:
//
//   store lock   fPrefSem, "prefs sem": a semaphore used as a non-recursive
//                mutex. It guards the handle list, every handle's sets and
//                known directories, every set's count, message and listener
//                fields, and the use that saves and reloads make of a set's
//                open transaction (its descriptor and the size it keeps).
//   trans lock   fTransSem, "prefs trans sem": guards the fRefCount of every
//                transaction and the fTransaction of every set. It is held
//                only for a few loads and stores and never while waiting for
//                anything else, so it cannot take part in a deadlock.
//   file lock    a flock() lock on the open file description of one set
//                file: exclusive between descriptors, in this process and
//                across processes, dropped by close. An open transaction owns
//                one descriptor and so the file lock. A file that this
//                process may read but not write is opened read-only and
//                locked shared: its readers never keep each other out, and a
//                writer's exclusive lock waits for them as they wait for it.
//
// Order. Every call that needs a file takes its file lock first, holding no
// lock of the store, and the store lock only once it holds the file:
//
//   file lock -> store lock -> trans lock
//
// (docs/ARCHITECTURE.md places them in the program's order as a whole.)
//
// No thread ever holds the store lock while it waits for a file lock. So a
// wait for the store lock never waits for another process: its holder works
// on memory, on the one file that it already holds (a save writes and syncs
// it under the store lock, so the wait may last as long as the disk takes),
// or, in PREFRemoveApp, on the application's directories, whose files it
// deletes without their locks. The file locks are taken by
//
//   load      a new set's private transaction (PREF_OPEN_CREATE under the
//             create rule), read without the store lock
//   reload    the set's own transaction, not creating the file
//   save      the set's own transaction, creating a missing file
//   remove    a fresh transaction, so that the file is deleted while held
//   a client  PREFBeginTransaction, creating a missing file
//
// Dispose, shutdown and listen take no file lock and never open the file:
// a release writes nothing.
//
// Re-entry. A begin that passes the set's own fTransaction as its variable
// (load, save, reload) re-enters whatever transaction is open on that set in
// this process, whichever thread opened it, and looks again after every
// back-off. So the store's own calls never wait for a transaction of their
// own process on the same set record; a save made by one thread while
// another holds a client transaction on the set works inside it. A begin
// with a fresh variable (remove, a client's begin) waits until this
// process's transaction on the file ends, and the last dispose of a set
// waits while a transaction is open on it (sets.cpp).
//
// Why no cycle of waits can form through the store's locks: the trans lock
// is innermost and never held while waiting; the store lock is never held
// while waiting for a file; so every cycle would have to consist of file
// locks alone, each held by a thread that waits for the next. The store's
// own calls hold at most one file each and wait for a file only before they
// hold one. So two processes that each have a thread inside a client
// transaction on its own set, and another thread saving the other
// process's set, both finish: the saver waits for the other file without
// holding anything that the transaction's thread needs.
//
// What the store cannot break is a cycle that clients make: a thread that
// holds a transaction on one set and saves, reloads, removes or begins a
// transaction on another set waits for that other file while it holds its
// own; if the holder of the other file does the same the other way round,
// both wait for good. Breaking it would mean taking a client's lock away.
// The header tells clients to call, inside a transaction, only the
// functions of the set it belongs to.
//
// Saves. A save writes a record of the pages it changes and a slot naming
// it past the set file's head, syncs the file, and then writes the head,
// all inside the transaction's exclusive lock (setfile.cpp tells the format
// and why a crash at any instant, of the process or of the system, leaves
// a whole generation no older than the last save that returned). The file
// stays the same file: its lock, links, mode and owner are untouched, and
// a peer that waits for the lock gets it when the saver's transaction
// ends, and reads the new content. A removal deletes the file while it
// holds the lock; a begin that got the lock of a deleted file (its link
// count is 0) starts over on the file that the path names now.
//
// Releases. A set released while a transaction is open on it (its handle
// shut down by another thread while a listener's callback saves it, say)
// gives the transaction up: the release takes it off the set, and the
// transaction lives on, holding the file's lock, until its last holder ends
// it. No begin starts on a released set, and one that was waiting for the
// file when the set was released gives up when it gets the lock.
//
// Thread rules: every function here may be called from any thread, with no
// lock of the store held. A transaction record belongs to the set whose
// fTransaction points to it (or, for a begin with a fresh variable that
// found another open, to that begin's caller), and to its holders alone
// once the set is released. Its fRefCount changes with atomic operations,
// under the trans lock while the set points to it; its descriptor never
// changes; the file's size that it keeps changes only in a save, under the
// store lock, while the save holds a count.
#include "PrefsPrivate.h"

#include <OS.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bigtime_t
_PREFBackOffTime(void)
{
	// rand() is drawn before the thread is looked up, as the back-off has
	// always done it.
	int random = rand();
	thread_id thread = find_thread(NULL);
	return 10000 + (thread & 0x7fff) + (random & 0x7fff);
}

void
_PREFFreeTransaction(_PREFTransaction* transaction)
{
	close(transaction->fFd);
	free(transaction);
}

// Re-entry: the set's open transaction is counted once more and goes to
// the variable, when the variable names it (a client's begin) or, for the
// store's own calls, whatever it is. Called with the trans lock held.
static bool
_PREFReenter(_PREFSet* set, _PREFTransaction** variable, bool any)
{
	_PREFTransaction* open = set->fTransaction;
	if (open == NULL || (!any && open != *variable))
		return false;
	__atomic_add_fetch(&open->fRefCount, 1, __ATOMIC_RELAXED);
	*variable = open;
	return true;
}

// A file opened and not yet locked.
struct _PREFOpenFile {
	int fFd;
	bool fWritable;
	status_t fWriteError;
};

static bool
_PREFMayOnlyRead(int error)
{
	return error == EACCES || error == EPERM || error == EROFS;
}

// Only a regular file is a set file (a directory in its place gives what
// open says of it). A FIFO, a socket or a device is refused once it is open
// and locked: the open itself never waits (O_NONBLOCK) and takes no
// terminal, and a socket cannot be opened at all (ENXIO).
static bool
_PREFIsSpecial(mode_t mode)
{
	return !S_ISREG(mode) && !S_ISDIR(mode);
}

static int
_PREFOpenPath(const char* path, int flags)
{
	int fd;
	do {
		fd = open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
	} while (fd < 0 && errno == EINTR);
	return fd;
}

static status_t
_PREFOpenError(int error)
{
	return error == ENXIO ? B_NOT_ALLOWED : status_from_errno(error);
}

// Opens the set's file for reading and writing, or, when this process may
// not write it, for reading only. B_OK, or the error of the open that
// failed; a file that is missing and cannot be created gives the reason it
// cannot be created.
static status_t
_PREFOpen(const char* path, uint32 openMode, _PREFOpenFile* file)
{
	int fd = _PREFOpenPath(path, O_RDWR | ((openMode & PREF_OPEN_CREATE) != 0 ? O_CREAT : 0));
	if (fd >= 0) {
		*file = {fd, true, B_OK};
		return B_OK;
	}
	int writeError = errno;
	if (!_PREFMayOnlyRead(writeError))
		return _PREFOpenError(writeError);
	fd = _PREFOpenPath(path, O_RDONLY);
	if (fd < 0)
		return _PREFOpenError(errno == ENOENT ? writeError : errno);
	*file = {fd, false, status_from_errno(writeError)};
	return B_OK;
}

// Locks an open file without waiting: B_OK, B_BUSY while another
// descriptor holds it, or the file system's error.
static status_t
_PREFLock(const _PREFOpenFile& file)
{
	int operation = (file.fWritable ? LOCK_EX : LOCK_SH) | LOCK_NB;
	int result;
	do {
		result = flock(file.fFd, operation);
	} while (result != 0 && errno == EINTR);
	if (result == 0)
		return B_OK;
	return errno == EWOULDBLOCK ? B_BUSY : status_from_errno(errno);
}

// A lock on a file that a removal deleted between this attempt's open and
// its lock guards nothing: whoever opens the path next gets a new file. The
// begin then starts over on the file that the path names now. Only the
// store deletes set files, and always with unlink, so the link count tells.
static const status_t kStale = 1;

static status_t
_PREFLookAtLockedFile(int fd, struct stat* opened)
{
	if (fstat(fd, opened) != 0)
		return status_from_errno(errno);
	if (_PREFIsSpecial(opened->st_mode))
		return B_NOT_ALLOWED;
	return opened->st_nlink == 0 ? kStale : B_OK;
}

// Makes the record for a freshly locked descriptor and stores it in the
// variable and, when the set has none open, in the set. On failure the
// descriptor is closed: the store went away, or the set was released while
// the begin waited for its file.
static status_t
_PREFRegister(_PREFSet* set, _PREFTransaction** variable, bool any, const _PREFOpenFile& file,
	const struct stat& info)
{
	if (acquire_sem(_PREFTransSem()) != B_OK) {
		close(file.fFd);
		return PREF_NOT_INITIALIZED;
	}
	if (set->fReleased) {
		release_sem(_PREFTransSem());
		close(file.fFd);
		return B_BAD_VALUE;
	}
	if (_PREFReenter(set, variable, any)) {
		// Only possible for one of the store's begins when another begin
		// registered a transaction on the set while this one opened the
		// file (two set records naming one file, or a file deleted and made
		// again while this begin waited): it goes with that one.
		release_sem(_PREFTransSem());
		close(file.fFd);
		return B_OK;
	}
	_PREFTransaction* transaction = (_PREFTransaction*)calloc(1, sizeof(_PREFTransaction));
	if (transaction == NULL) {
		release_sem(_PREFTransSem());
		close(file.fFd);
		return B_NO_MEMORY;
	}
	transaction->fFd = file.fFd;
	transaction->fRefCount = 1;
	transaction->fSet = set;
	transaction->fWritable = file.fWritable;
	transaction->fWriteError = file.fWriteError;
	transaction->fSize = info.st_size;
	transaction->fDevice = info.st_dev;
	transaction->fNode = info.st_ino;
	*variable = transaction;
	if (set->fTransaction == NULL)
		set->fTransaction = transaction;
	release_sem(_PREFTransSem());
	return B_OK;
}

// The first look of a begin: a released set is refused, an open transaction
// that the begin may share is re-entered. B_OK with *entered telling which,
// or the refusal.
static status_t
_PREFTryReenter(_PREFSet* set, _PREFTransaction** variable, bool any, bool* entered)
{
	*entered = false;
	if (acquire_sem(_PREFTransSem()) != B_OK)
		return PREF_NOT_INITIALIZED;
	status_t status = B_OK;
	if (set->fReleased)
		status = B_BAD_VALUE;
	else
		*entered = _PREFReenter(set, variable, any);
	release_sem(_PREFTransSem());
	return status;
}

// Both begins: re-entry first, then the file, retried after each back-off
// until it is locked, looking for a transaction to re-enter each time.
static status_t
_PREFBegin(_PREFSet* set, _PREFTransaction** variable, bool any, uint32 openMode)
{
	bool entered;
	status_t status = _PREFTryReenter(set, variable, any, &entered);
	if (status != B_OK || entered) {
		if (status != B_OK)
			*variable = NULL;
		return status;
	}
	*variable = NULL;

	for (;;) {
		_PREFOpenFile file = {-1, false, B_OK};
		status = _PREFOpen(set->fPath, openMode, &file);
		if (status == B_OK) {
			status = _PREFLock(file);
			if (status == B_OK) {
				struct stat info;
				status = _PREFLookAtLockedFile(file.fFd, &info);
				if (status == B_OK) {
					status = _PREFRegister(set, variable, any, file, info);
					break;
				}
				close(file.fFd);
				if (status == kStale)
					continue;
				break;
			}
			close(file.fFd);
			if (status != B_BUSY) {
				// A file system without file locks would make every further
				// attempt fail the same way.
				break;
			}
		} else if (status != B_BUSY) {
			break;
		}

		snooze(_PREFBackOffTime());

		// Whoever registered a transaction on the set meanwhile is
		// re-entered rather than waited for; a set released meanwhile is
		// given up.
		status = _PREFTryReenter(set, variable, any, &entered);
		if (status != B_OK || entered)
			break;
	}
	if (status != B_OK)
		*variable = NULL;
	return status;
}

status_t
_PREFBeginTransaction(_PREFSet* set, _PREFTransaction** variable, uint32 openMode)
{
	if (variable == NULL || set == NULL)
		return B_BAD_VALUE;
	return _PREFBegin(set, variable, false, openMode);
}

status_t
_PREFJoinTransaction(_PREFSet* set, uint32 openMode, _PREFTransaction** transaction)
{
	*transaction = NULL;
	return _PREFBegin(set, transaction, true, openMode);
}

status_t
_PREFEndTransaction(_PREFTransaction* transaction)
{
	if (transaction == NULL)
		return B_BAD_VALUE;
	bool last;
	if (acquire_sem(_PREFTransSem()) == B_OK) {
		last = __atomic_sub_fetch(&transaction->fRefCount, 1, __ATOMIC_ACQ_REL) == 0;
		_PREFSet* set = transaction->fSet;
		if (last && set != NULL && set->fTransaction == transaction)
			set->fTransaction = NULL;
		release_sem(_PREFTransSem());
	} else if (__atomic_load_n(&transaction->fSet, __ATOMIC_ACQUIRE) == NULL) {
		// The store was torn down after the transaction's set was released:
		// no thread can find the transaction but its holders, so its count
		// needs no lock, and the last holder closes the file.
		last = __atomic_sub_fetch(&transaction->fRefCount, 1, __ATOMIC_ACQ_REL) == 0;
	} else {
		return PREF_NOT_INITIALIZED;
	}
	if (last)
		_PREFFreeTransaction(transaction);
	return B_OK;
}

status_t
PREFBeginTransaction(_PREFSet* set, _PREFTransaction** transaction)
{
	PREF_FORWARD(PREFBeginTransaction, set, transaction);
	return _PREFBeginTransaction(set, transaction, PREF_OPEN_CREATE);
}

status_t
PREFEndTransaction(_PREFTransaction* transaction)
{
	PREF_FORWARD(PREFEndTransaction, transaction);
	return _PREFEndTransaction(transaction);
}
