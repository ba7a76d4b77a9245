// Records, globals and helpers shared by the store's source files. Nothing
// here is part of the public interface.
#ifndef VISTREL_PREFS_PRIVATE_H
#define VISTREL_PREFS_PRIVATE_H

#include "libprefs.h"

#include <OS.h>
#include <image.h>

class BMessage;

struct _PREFHandle {
	_PREFHandle* fNext;
	int32 fRefCount;
	char* fName;
	_PREFSet* fSets;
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
};

struct _PREFTransaction {
	int fFd;
	int32 fRefCount;
	_PREFSet* fSet;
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
//                   closes an open transaction and tells the set's listener
//                   to stop. The record stays valid.
//   _PREFFreeSet    after fPrefSem is released: waits for the listener's
//                   thread to end, then frees the path, the message and the
//                   record.
void _PREFDetachSet(_PREFSet* set);
void _PREFFreeSet(_PREFSet* set);

// Listener hooks (listen.cpp). _PREFSignalListener asks a set's listener to
// end without waiting; _PREFJoinListener waits for its thread and deletes its
// semaphore. Both are harmless on a set without a listener.
void _PREFSignalListener(_PREFSet* set);
void _PREFJoinListener(_PREFSet* set);

// The two semaphores change only when the store is set up or torn down,
// which another thread may do while this one reads them (each thread may
// hold a handle of its own): they are read and written atomically.
inline sem_id _PREFStoreSem(void)
{
	return __atomic_load_n(&fPrefSem, __ATOMIC_ACQUIRE);
}

inline sem_id _PREFTransSem(void)
{
	return __atomic_load_n(&fTransSem, __ATOMIC_ACQUIRE);
}

// Transactions for the store's own callers (transaction.cpp): the entry
// points' work without their gate.
status_t _PREFBeginTransaction(_PREFSet* set, _PREFTransaction** transaction);
status_t _PREFEndTransaction(_PREFTransaction* transaction);

// Begins a transaction on the set with a fresh variable (*transaction null)
// and then takes the store lock, the order that dispose, remove and listen
// need. The caller must not hold fPrefSem. On B_OK the caller holds both and
// ends the transaction itself; on failure it holds neither. While it waits
// for the store lock it gives the file up whenever the store lock's holder
// is itself waiting for a file lock (see transaction.cpp), so it never
// closes a cycle of waits.
status_t _PREFBeginAndLockStore(_PREFSet* set, _PREFTransaction** transaction);

// One back-off between two attempts at a file lock: 10,000 to 75,534 us.
bigtime_t _PREFBackOffTime(void);

status_t _PREFMakePath(_PREFHandle* handle, const char* setName, bool user, char* path,
	int size);
status_t _PREFRemoveDir(const char* path);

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
