// Records, globals and helpers shared by the store's source files. Nothing
// here is part of the public interface.
#ifndef VISTREL_PREFS_PRIVATE_H
#define VISTREL_PREFS_PRIVATE_H

#include "libprefs.h"

#include <OS.h>
#include <image.h>

#include <sys/types.h>
#include <time.h>

class BMessage;

// A directory of set files that a handle has made or found in place, so
// that later loads through the handle neither make nor look at it again.
struct _PREFKnownDirectory {
	_PREFKnownDirectory* fNext;
	char* fPath;
};

struct _PREFHandle {
	_PREFHandle* fNext;
	int32 fRefCount;
	char* fName;
	_PREFSet* fSets;
	// Guarded by the store lock; freed with the handle.
	_PREFKnownDirectory* fDirectories;
};

// What this process knows a set's file to hold: the content at its head,
// which the newest slot's record has for its target, and that slot. A save
// finds the file as it left it when the file's node, its first bytes and
// its newest slot are still these: no other save came in between (it would
// have written a newer slot), nor a whole save of a writer of the plain
// format (other first bytes: the message's size and checksum). The save then neither reads the head nor checks it, and
// diffs the new content against these bytes. Owned by the set; empty
// (fBytes null) when nothing is known.
struct _PREFFileCopy {
	char* fBytes;
	size_t fSize;
	dev_t fDevice;
	ino_t fNode;
	uint64 fSequence;
	uint64 fRecordOffset;
	uint64 fRecordSize;
	uint64 fAreaStart;
	uint64 fAreaEnd;
};

struct _PREFSet {
	_PREFSet* fNext;
	int32 fRefCount;
	_PREFHandle* fHandle;
	char* fPath;
	BMessage* fMessage;
	_PREFTransaction* fTransaction;
	_PREFListenCallback fCallback;
	void* fCallbackData;
	thread_id fListenThread;
	sem_id fListenSem;
	int32 fListening;
	// Set by a load with PREF_LOAD_DAMAGED that found the file damaged: the
	// set is empty, and neither saved nor reloaded. Never changes.
	bool fDamaged;
	// Set when the set leaves its handle's list (its last dispose, its
	// removal, the end of its handle), with the store lock and the trans
	// lock held, so that it may be read under either: no call starts work
	// on a released set, which gives B_BAD_VALUE. Only a listener's callback
	// can still call with it (see fPins).
	bool fReleased;
	// Who keeps the record: 1 for its handle until it is released, and 1
	// for each of its listener threads until that thread ends, so that a
	// callback running while another thread releases the set never sees it
	// freed. Changed with atomic operations; the last to let go frees it
	// (_PREFUnpinSet), with no lock held.
	int32 fPins;
	// The length of the settings directory at the start of fPath: the
	// directories that a set's first save makes lasting lie below it.
	size_t fBaseLength;
	// Guarded by the store lock, like the message; set by loads, reloads
	// and saves, freed with the record.
	_PREFFileCopy fCopy;
};

struct _PREFTransaction {
	int fFd;
	// Changed with atomic operations: under the trans lock while the
	// transaction belongs to a set, by its holders alone once its set was
	// released (fSet null), when no thread can find it any more.
	int32 fRefCount;
	// The set, or null once the set was released while the transaction was
	// held: the transaction then lives on until its last holder ends it,
	// without touching the set. Written under the trans lock, read with
	// atomic operations.
	_PREFSet* fSet;
	// A file that this process may read but not write is held open for
	// reading under a shared lock; fWriteError says why it cannot be saved
	// (B_PERMISSION_DENIED, B_READ_ONLY_DEVICE).
	bool fWritable;
	status_t fWriteError;
	// The file's size when the transaction locked it or last saved it:
	// only the store writes a locked file.
	off_t fSize;
	// The file's node, as the lock found it.
	dev_t fDevice;
	ino_t fNode;
};

extern "C" {
extern _PREFHandle* fPrefs;
extern sem_id fPrefSem;
extern sem_id fTransSem;
}

// Releasing a set record happens in two steps, so that no listener thread
// is waited for while the store lock is held (its callback may be waiting
// for that lock inside a store call):
//
//   _PREFDetachSet  with fPrefSem held: unlinks the set from its handle,
//                   marks it released, takes an open transaction off it
//                   (the transaction's holders end it, and the last closes
//                   it) and tells the set's listener to stop. The record
//                   stays valid.
//   _PREFFreeSet    after fPrefSem is released: waits for the listener's
//                   thread to end (unless it is the calling thread), then
//                   lets go of the handle's pin; the last pin frees the
//                   path, the message and the record.
void _PREFDetachSet(_PREFSet* set);
void _PREFFreeSet(_PREFSet* set);
void _PREFUnpinSet(_PREFSet* set);

// Listener hooks (listen.cpp). _PREFSignalListener asks a set's listener to
// end without waiting; _PREFJoinListener waits for its thread and deletes its
// semaphore. Both are harmless on a set without a listener.
void _PREFSignalListener(_PREFSet* set);
void _PREFJoinListener(_PREFSet* set);

// The two semaphores change only when the store is set up or torn down,
// which another thread may do while this one reads them (each thread may
// hold a handle of its own): they are read and written atomically.
inline sem_id
_PREFStoreSem(void)
{
	return __atomic_load_n(&fPrefSem, __ATOMIC_ACQUIRE);
}

inline sem_id
_PREFTransSem(void)
{
	return __atomic_load_n(&fTransSem, __ATOMIC_ACQUIRE);
}

// How a begin opens the set's file (transaction.cpp).
enum {
	// Create the file when it is missing: a load under the create rule, a
	// save and a client's transaction. Without it a missing file gives
	// B_ENTRY_NOT_FOUND.
	PREF_OPEN_CREATE = 1 << 0,
};

// Transactions for the store's own callers (transaction.cpp): the entry
// points' work without their gate. Never called with the store lock held:
// a begin may wait for another process. Both begins refuse a released set
// with B_BAD_VALUE.
//
// _PREFBeginTransaction  a client's begin: re-enters the set's open
//                        transaction only when the variable names it.
// _PREFJoinTransaction   the store's own: re-enters whatever transaction is
//                        open on the set, whoever opened it, or begins one;
//                        *transaction is the caller's own copy.
status_t _PREFBeginTransaction(_PREFSet* set, _PREFTransaction** transaction, uint32 openMode);
status_t _PREFJoinTransaction(_PREFSet* set, uint32 openMode, _PREFTransaction** transaction);
status_t _PREFEndTransaction(_PREFTransaction* transaction);
// Closes a transaction's file and frees the record, whatever its count.
void _PREFFreeTransaction(_PREFTransaction* transaction);

// Set files (setfile.cpp, setsave.cpp): the format, and saves that a crash
// of the process or of the system cannot cut.
//
// _PREFReadSetFile reads the file of an open transaction into a new
// message: B_OK with an empty message for a file that holds no set yet
// (fewer than 4 bytes, or a length of 0), B_BAD_DATA for a damaged file
// (no generation that a record or a sound head gives), B_NO_MEMORY, or the
// read's error. *shortFile tells the first case apart. It writes only to
// mend a head from a record.
// *copy becomes what the file is then known to hold (or empty).
status_t _PREFReadSetFile(_PREFTransaction* transaction, BMessage** message, bool* shortFile,
	_PREFFileCopy* copy);
// _PREFWriteSetFile saves size bytes of content (length and flattened
// message, a malloc'ed buffer that it takes) in the transaction's file.
// When it returns B_OK the content is on the disk; on failure the file
// loads as before, or, when only the head's write failed, as the new
// content. *copy is what the file was known to hold, and becomes what it
// holds now.
status_t _PREFWriteSetFile(_PREFTransaction* transaction, char* bytes, size_t size,
	_PREFFileCopy* copy);
// Forgets what a copy knew.
void _PREFClearCopy(_PREFFileCopy* copy);

// One back-off between two attempts at a file lock: 10,000 to 75,534 us.
bigtime_t _PREFBackOffTime(void);

// The layout (paths.cpp).
//
// _PREFBuildPath composes a set file's path without touching the file
// system: B_OK, B_BAD_VALUE for a name that leaves the application's
// directory or names nothing, PREF_PATH_TOO_LONG, or find_directory's error. Empty and "." parts of the
// name are dropped, so that every spelling of a set has one path.
// *baseLength, when asked for, is the length of the settings directory at
// the path's start.
status_t _PREFBuildPath(_PREFHandle* handle, const char* setName, bool user, char* path, int size,
	size_t* baseLength = NULL);
// _PREFMakeDirectories makes (or checks) every directory on a built path.
status_t _PREFMakeDirectories(_PREFHandle* handle, const char* path, bool user);
// _PREFMakePath is both, as one step.
status_t _PREFMakePath(_PREFHandle* handle, const char* setName, bool user, char* path, int size);
// Empties a directory without following a link, the directory itself
// included: a link given as the path is an error (B_LINK_LIMIT).
status_t _PREFRemoveDir(const char* path);
// Empties the application's directory of one tree (for the common tree its
// "(libprefs common)"): a link in the place of either directory is removed
// itself, never followed; a directory stays, empty. Nothing there is B_OK.
// Creates nothing.
status_t _PREFRemoveApplication(_PREFHandle* handle, bool user);

// The handle's list of known directories (paths.cpp), with the store lock
// held.
bool _PREFKnowsDirectory(_PREFHandle* handle, const char* path, size_t length);
void _PREFAddDirectory(_PREFHandle* handle, const char* path, size_t length);
void _PREFFreeDirectories(_PREFHandle* handle);

// Forwarding to an external add-on (forward.cpp).
struct _PREFCallbacks {
	image_id fImage;
	const char* (*PREFVersion)(int32*, int32*);
	status_t (*PREFInit)(const char*, _PREFHandle**);
	status_t (*PREFShutdown)(_PREFHandle*);
	status_t (*PREFLoadSet)(_PREFHandle*, const char*, bool, _PREFSet**);
	status_t (*PREFSaveSet)(_PREFSet*);
	status_t (*PREFReloadSet)(_PREFSet*);
	status_t (*PREFDisposeSet)(_PREFSet**);
	status_t (*PREFSetData)(_PREFSet*, const char*, const void*, ssize_t, type_code);
	status_t (*PREFDelete)(_PREFSet*, const char*);
	status_t (*PREFGetData)(_PREFSet*, const char*, const void**, ssize_t*, type_code*);
	BMessage* (*PREFGetMessage)(_PREFSet*);
	status_t (*PREFListApplications)(_PREFHandle*, bool, _PREFSetIterator**, char*, int32);
	status_t (*PREFDisposeApplicationCookie)(void*, _PREFSetIterator*);
	status_t (*PREFListSets)(_PREFHandle*, bool, _PREFSetIterator**, char*, int32);
	status_t (*PREFDisposeSetCookie)(void*, _PREFSetIterator*);
	status_t (*PREFBeginTransaction)(_PREFSet*, _PREFTransaction**);
	status_t (*PREFEndTransaction)(_PREFTransaction*);
	status_t (*PREFListen)(_PREFSet*, _PREFListenCallback, void*);
	status_t (*PREFListData)(_PREFSet*, _PREFDataIterator**, char*, int32, type_code*);
	status_t (*PREFDisposeDataCookie)(void*, _PREFDataIterator*);
	status_t (*PREFRemoveSet)(_PREFSet*);
	status_t (*PREFRemoveApp)(_PREFHandle*);
};

extern _PREFCallbacks fCallbacks;

// B_OK when the call in progress goes to the add-on.
status_t _PREFLoadCallbacks(void);

// The gate at the head of every entry point: hands the call, with its
// arguments unchanged, to the add-on when one serves the store.
#define PREF_FORWARD(name, ...) \
	do { \
		if (_PREFLoadCallbacks() == B_OK) \
			return fCallbacks.name(__VA_ARGS__); \
	} while (0)

#endif
