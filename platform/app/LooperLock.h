// The lock of a looper: recursive, owned by one thread at a time, built on a
// kernel semaphore so that a waiting thread that is killed stops waiting.
//
// Thread rules: every member may be called from any thread. fMutex guards the
// owner, the count, the waiter counts and the closed flag; it is never held
// while a thread sleeps on the semaphore. Once Close() was called the lock
// refuses every thread but its owner, and wakes and refuses every thread that
// was already waiting. The object must outlive every thread inside Lock():
// the destructor closes the lock and waits (bounded) until they have left.
#ifndef VISTREL_LOOPER_LOCK_H
#define VISTREL_LOOPER_LOCK_H

#include "OS.h"

#include <condition_variable>
#include <mutex>

class LooperLock {
public:
	// A timeout that never ends.
	static constexpr bigtime_t kForever = INT64_MAX;

	LooperLock();
	~LooperLock();

	status_t InitCheck() const;

	// B_OK when the caller holds the lock (once more, if it held it already);
	// B_TIMED_OUT when the timeout passed; B_BAD_VALUE when the lock is
	// closed; B_INTERRUPTED when the waiting thread was killed.
	status_t Lock(bigtime_t timeout = kForever);
	// B_OK, or B_NOT_ALLOWED when the caller does not hold the lock.
	status_t Unlock();
	// Gives up every hold of the calling thread at once and returns how
	// many there were (0 when it held none). The lock may be gone when this
	// returns, if its looper's thread was waiting to delete it.
	int32 UnlockAll();

	bool IsHeldByCaller() const;
	thread_id Owner() const;
	int32 Count() const;

	// Refuses new lockers and wakes the waiting ones; the owner keeps its
	// holds and may still lock again.
	void Close();
	bool IsClosed() const;

	// Called by the owner just before its last hold goes, outside fMutex;
	// the window uses it to push what was drawn to the screen.
	void SetReleaseHook(void (*hook)(void* data), void* data);

	LooperLock(const LooperLock&) = delete;
	LooperLock& operator=(const LooperLock&) = delete;

private:
	// How long a waiter sleeps at most before it looks whether it was
	// killed, in case the semaphore does not wake it for that.
	static constexpr bigtime_t kKillCheckInterval = 50000;

	void WakeOneWaiter();
	bool WaitForLeavers(std::unique_lock<std::mutex>& locked, bigtime_t timeout);

	mutable std::mutex fMutex;
	std::condition_variable fAllLeft;
	sem_id fSem = -1;
	thread_id fOwner = -1;
	int32 fCount = 0;
	// Threads sleeping on the semaphore, and threads inside Lock() at all.
	int32 fWaiting = 0;
	int32 fInside = 0;
	bool fClosed = false;
	void (*fReleaseHook)(void*) = nullptr;
	void* fReleaseHookData = nullptr;
};

#endif
