// Transactions: a set file held open and locked by this process.
//
// Locking design
// --------------
// Three locks guard the store:
//
//   store lock   fPrefSem, "prefs sem": a semaphore used as a non-recursive
//                mutex. It guards the handle list, every handle's sets and
//                known directories, every set's count, message and listener
//                fields, and the descriptor of a set's open transaction while
//                a save or a reload works with it.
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
// No thread ever holds the store lock while it waits for a file lock. So a
// wait for the store lock is always short: its holder works only on memory
// and on the one file that it already holds. The file locks are taken by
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
// hold one (a save's new file is locked before anyone else can know of it,
// without waiting). The two processes of this case therefore both finish:
// each has a thread inside a client transaction on its own set, and
// another saving the other process's set; the saver waits for the other
// file without holding anything that the transaction's thread needs.
//
// What the store cannot break is a cycle that clients make: a thread that
// holds a transaction on one set and saves, reloads, removes or begins a
// transaction on another set waits for that other file while it holds its
// own; if the holder of the other file does the same the other way round,
// both wait for good. Breaking it would mean taking a client's lock away.
// The header tells clients to call, inside a transaction, only the
// functions of the set it belongs to.
//
// Saves. A save never writes the set's file in place (setfile.cpp). It
// writes the whole new content, in the set file format, to a new file in
// the same directory, named PREF_SAVE_PREFIX and the number of the locked
// file's node (so that only the holder of that file's lock ever uses the
// name), gives it the old file's mode and owner, locks it and renames it
// over the set's path. A process killed at any instant leaves the path
// naming the old file or the new one, each whole; at worst a temporary file
// stays behind, which the next save of the set writes over and which the
// listings leave out.
//
// Handing the lock over. The new file is locked before the rename, and the
// transaction takes its descriptor in place of the old one, which it then
// closes. A peer that waited for the old file gets its lock once it is
// closed, sees that the path no longer names the file it holds (a checked
// begin compares fstat of its descriptor with lstat of the path) and starts
// over on the new file, which it finds locked until the saver's transaction
// ends. The same check catches a file that a removal deleted. A peer that
// waits for a set's file thus always ends up with the newest one, never an
// orphaned copy. Only a new set's load skips the check (it sees only the
// link count): what it may read is a whole generation that was current a
// moment before, and its record is its own until the load ends.
//
// Saves do not wait for the disk (no fsync). What a power failure or a
// crash of the system (a process's death costs nothing) can cost is stated
// in the header.
//
// Thread rules: every function here may be called from any thread, with no
// lock of the store held. A transaction record belongs to the set whose
// fTransaction points to it (or, for a begin with a fresh variable that
// found another open, to that begin's caller). Its fRefCount changes only
// under the trans lock; its descriptor and what is known of its file change
// only in a save, under the store lock, while the save holds a count.
#include "PrefsPrivate.h"

#include <OS.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bigtime_t _PREFBackOffTime(void)
{
	// rand() is drawn before the thread is looked up, as the back-off has
	// always done it.
	int random = rand();
	thread_id thread = find_thread(NULL);
	return 10000 + (thread & 0x7fff) + (random & 0x7fff);
}

void _PREFFreeTransaction(_PREFTransaction* transaction)
{
	close(transaction->fFd);
	free(transaction->fTarget);
	free(transaction);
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

// A file opened and not yet locked.
struct _PREFOpenFile {
	int fFd;
	bool fWritable;
	status_t fWriteError;
};

static bool _PREFMayOnlyRead(int error)
{
	return error == EACCES || error == EPERM || error == EROFS;
}

// Opens the set's file for reading and writing, or, when this process may
// not write it, for reading only. B_OK, or the error of the open that
// failed; a file that is missing and cannot be created gives the reason it
// cannot be created.
static status_t _PREFOpen(const char* path, uint32 openMode, _PREFOpenFile* file)
{
	int flags = O_RDWR | O_CLOEXEC | ((openMode & PREF_OPEN_CREATE) != 0 ? O_CREAT : 0);
	int fd;
	do {
		fd = open(path, flags, 0666);
	} while (fd < 0 && errno == EINTR);
	if (fd >= 0) {
		*file = {fd, true, B_OK};
		return B_OK;
	}
	int writeError = errno;
	if (!_PREFMayOnlyRead(writeError))
		return status_from_errno(writeError);

	do {
		fd = open(path, O_RDONLY | O_CLOEXEC);
	} while (fd < 0 && errno == EINTR);
	if (fd < 0)
		return status_from_errno(errno == ENOENT ? writeError : errno);
	*file = {fd, false, status_from_errno(writeError)};
	return B_OK;
}

// Locks an open file without waiting: B_OK, B_BUSY while another
// descriptor holds it, or the file system's error.
static status_t _PREFLock(const _PREFOpenFile& file)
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

// What a begin learns of the file it has locked; kStale when the file no
// longer is the set's (replaced by a save, deleted by a removal) and the
// begin must start over.
static const status_t kStale = 1;

static status_t _PREFLookAtLockedFile(const char* path, int fd, uint32 openMode,
	struct stat* opened, char** target)
{
	*target = NULL;
	if (fstat(fd, opened) != 0)
		return status_from_errno(errno);
	if (opened->st_nlink == 0)
		return kStale;
	if ((openMode & PREF_OPEN_CHECKED) == 0)
		return B_OK;

	struct stat named;
	if (lstat(path, &named) != 0)
		return errno == ENOENT ? kStale : status_from_errno(errno);
	if (S_ISLNK(named.st_mode)) {
		// A save replaces the link's target, so that the link stays.
		if (stat(path, &named) != 0)
			return errno == ENOENT ? kStale : status_from_errno(errno);
		*target = realpath(path, NULL);
		if (*target == NULL)
			return errno == ENOENT ? kStale : status_from_errno(errno);
	}
	if (named.st_dev != opened->st_dev || named.st_ino != opened->st_ino) {
		free(*target);
		*target = NULL;
		return kStale;
	}
	return B_OK;
}

// Makes the record for a freshly locked descriptor and stores it in the
// variable and, when the set has none open, in the set. On failure the
// descriptor is closed.
static status_t _PREFRegister(_PREFSet* set, _PREFTransaction** variable,
	const _PREFOpenFile& file, const struct stat& info, char* target)
{
	acquire_sem(_PREFTransSem());
	if (_PREFReenter(set, variable)) {
		// Only possible for an own-variable begin when another begin
		// registered a transaction on the set while this one opened the
		// file (two set records naming one file, or a file replaced while
		// this begin waited): it goes with that one.
		release_sem(_PREFTransSem());
		close(file.fFd);
		free(target);
		return B_OK;
	}
	_PREFTransaction* transaction = (_PREFTransaction*)calloc(1, sizeof(_PREFTransaction));
	if (transaction == NULL) {
		release_sem(_PREFTransSem());
		close(file.fFd);
		free(target);
		return B_NO_MEMORY;
	}
	transaction->fFd = file.fFd;
	transaction->fRefCount = 1;
	transaction->fSet = set;
	transaction->fWritable = file.fWritable;
	transaction->fWriteError = file.fWriteError;
	transaction->fKnown = true;
	transaction->fDevice = info.st_dev;
	transaction->fNode = info.st_ino;
	transaction->fMode = info.st_mode;
	transaction->fOwner = info.st_uid;
	transaction->fGroup = info.st_gid;
	transaction->fSize = info.st_size;
	transaction->fTarget = target;
	*variable = transaction;
	if (set->fTransaction == NULL)
		set->fTransaction = transaction;
	release_sem(_PREFTransSem());
	return B_OK;
}

status_t _PREFBeginTransaction(_PREFSet* set, _PREFTransaction** variable, uint32 openMode)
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

	status_t status;
	for (;;) {
		_PREFOpenFile file = {-1, false, B_OK};
		status = _PREFOpen(set->fPath, openMode, &file);
		if (status == B_OK) {
			status = _PREFLock(file);
			if (status == B_OK) {
				struct stat info;
				char* target;
				status = _PREFLookAtLockedFile(set->fPath, file.fFd, openMode, &info, &target);
				if (status == B_OK) {
					status = _PREFRegister(set, variable, file, info, target);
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
	if (last)
		_PREFFreeTransaction(transaction);
	return B_OK;
}

status_t PREFBeginTransaction(_PREFSet* set, _PREFTransaction** transaction)
{
	PREF_FORWARD(PREFBeginTransaction, set, transaction);
	return _PREFBeginTransaction(set, transaction, PREF_OPEN_CREATE | PREF_OPEN_CHECKED);
}

status_t PREFEndTransaction(_PREFTransaction* transaction)
{
	PREF_FORWARD(PREFEndTransaction, transaction);
	return _PREFEndTransaction(transaction);
}
