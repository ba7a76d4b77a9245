// The lock of a looper: recursive, owned by one thread at a time.
//
// Taking a free lock is one compare-and-swap on the lock's word, giving it
// back one atomic and-not; a system call happens only when a thread has to
// sleep, and then once to sleep and once to be woken. A thread that finds
// the lock held spins for a moment (a window's lock is mostly held for a
// pointer read or a frame's copy, well under a microsecond), then sleeps on
// the word, a futex, through the kernel kit, so that kill_thread() ends its
// wait. The lock is not fair: a running thread may take it before a
// sleeping one that was woken for it gets there; the woken one then sleeps
// again. Every release that may leave a sleeper behind wakes one.
//
// The word: kLocked, kSleepers (a thread may sleep on the word; the next
// release must wake one), and above them a counter that Close() and
// kill_thread() advance, so that a sleep that was about to begin finds the
// word changed and does not begin.
//
// Thread rules: every member may be called from any thread. fOwner and
// fCount are written only by the thread that holds the word, and read by
// others only as a hint (Owner(), Count()); the owner reads its own writes.
// Once Close() was called the lock refuses every thread but its owner, and
// wakes and refuses every thread that was already waiting. The object must
// outlive every thread inside Lock(): the destructor closes the lock and
// waits (bounded) until they have left. A release touches nothing of the
// lock after the word is free but the futex call, which is safe on freed
// memory, so a looper's thread may delete the looper as soon as it has the
// lock.
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_LOOPER_LOCK_H
#define VISTREL_LOOPER_LOCK_H

#include "OS.h"

#include <atomic>

class LooperLock {
public:
	// A timeout that never ends.
	static constexpr bigtime_t kForever = INT64_MAX;

	LooperLock() = default;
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

	// Called by the owner just before its last hold goes; the window uses
	// it to push what was drawn to the screen. Set before other threads use
	// the lock, and cleared once it is closed: a release racing with a
	// change may see the new hook with the old data.
	void SetReleaseHook(void (*hook)(void* data), void* data);

	LooperLock(const LooperLock&) = delete;
	LooperLock& operator=(const LooperLock&) = delete;

private:
	static constexpr uint32 kLocked = 0x1;
	static constexpr uint32 kSleepers = 0x2;
	// What Close() and kill_thread() add to the word; it carries out of
	// the top, never into the two flags.
	static constexpr uint32 kKick = 0x4;
	// fInside's flag: the destructor waits for the count to reach zero.
	static constexpr uint32 kDestroying = 0x80000000u;
	// How often a thread that finds the lock held looks again before it
	// sleeps: about a microsecond.
	static constexpr int32 kSpins = 16;
	// How long the destructor waits at most for the threads inside Lock();
	// every one of them has been woken, so this only guards against one
	// that never runs again.
	static constexpr bigtime_t kLeaveTimeout = 5000000;

	status_t LockContended(thread_id self, bigtime_t timeout);
	// The word is the caller's: makes it the owner with one hold.
	void Take(thread_id self);
	// Frees the word and wakes a sleeper if one may be there.
	void Release();
	void RunReleaseHook();

	std::atomic<uint32> fWord{0};
	std::atomic<thread_id> fOwner{-1};
	std::atomic<int32> fCount{0};
	std::atomic<bool> fClosed{false};
	// Threads inside Lock() past the first try, with kDestroying.
	std::atomic<uint32> fInside{0};

	// Set rarely, read on every last release.
	std::atomic<void (*)(void*)> fReleaseHook{nullptr};
	std::atomic<void*> fReleaseHookData{nullptr};
};

#endif
