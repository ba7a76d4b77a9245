// The kernel kit's record of one thread: a POSIX thread that spawn_thread()
// made, or one it adopted (the main thread, a thread some library started)
// the first time that thread called into the kit.
//
// Thread rules. Records live in the process-wide table Table() and are held
// by std::shared_ptr; the thread itself keeps its own record alive until it
// ends (a spawned thread in its start routine, an adopted one through a
// thread-specific key whose destructor publishes its end). Two locks guard
// a record:
// - the record's channel guards the life-cycle fields (resumed, exited, exit
//   status) and the descriptive ones (name, priority, kernel thread id). The
//   thread sleeps on this channel while suspended and while it snoozes;
//   waiters for its end sleep on it too.
// - fWaitLock guards the killed mark and what the thread is asleep on right
//   now: a channel, or a futex word (WaitOnWord). It is taken after a
//   channel (BeginWait() is called with a channel locked), and kill_thread()
//   takes it alone and then the sleeper's channel alone, so the two orders
//   never meet.
// A kill cannot be lost: the sleeper registers its channel and then tests
// the mark, both while holding that channel; the killer sets the mark and
// reads the registration under fWaitLock and then locks the channel to wake
// it. Either the sleeper sees the mark, or the killer sees the channel and
// its wake-up can only come once the sleeper has gone to sleep on it. A
// sleeper on a word reads the word, then registers it and tests the mark
// under fWaitLock; the killer, under fWaitLock, changes the word (by the
// sleeper's kick) and wakes it, so the sleep either sees the mark, or finds
// the word changed, or is woken. The word lives as long as a thread is
// registered on it, which its owner guarantees, so the killer may touch it.
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_KERNEL_THREAD_H
#define VISTREL_KERNEL_THREAD_H

#include "IdTable.h"
#include "OS.h"
#include "WaitChannel.h"

#include <atomic>
#include <memory>

class KernelThread {
public:
	// The table of every live thread (and of spawned threads that ended and
	// were not waited for yet).
	static IdTable<KernelThread>& Table();

	// The calling thread's record, adopting the thread if the kit has not
	// seen it before; nullptr only when no memory is left for the record.
	static KernelThread* Current();

	// A new, suspended thread that runs entry(data) once resumed. The id or
	// a negative status (B_BAD_VALUE, B_NO_MEMORY, B_NO_MORE_THREADS).
	static thread_id Spawn(thread_func entry, const char* name, int32 priority, void* data);

	thread_id Id() const { return fId; }

	// Lets a suspended spawned thread run its entry. B_BAD_THREAD_STATE if it
	// runs already (or was adopted), B_BAD_THREAD_ID once it ended.
	status_t Resume();
	// Sleeps until the thread ended and gives its exit status; the waiting
	// thread may be killed out of it (B_INTERRUPTED).
	status_t WaitForEnd(KernelThread* waiter, status_t* exitStatus);
	bool HasEnded();
	// Marks the thread killed and wakes it from any wait of the kit.
	void Kill();
	bool WasKilled() const { return fKilled.load(); }
	// Sleeps the calling thread, which must be this one, until the
	// deadline: B_OK, or B_INTERRUPTED when it is killed meanwhile. One
	// futex wait, as cheap as a bare sleep.
	status_t SnoozeUntil(bigtime_t deadline);
	// Sleeps the calling thread, which must be this one, on a futex word
	// while the word holds expected and until the deadline (a system_time()
	// value, or WaitChannel::kNoDeadline). kill_thread() adds kick to the
	// word and wakes it: the word's owner picks a kick that changes the
	// word without changing what it means. state is what get_thread_info()
	// reports meanwhile. B_OK when woken or when the word changed (the
	// caller looks again), B_TIMED_OUT, or B_INTERRUPTED when the thread
	// was killed, before the call or during it.
	status_t WaitOnWord(std::atomic<uint32>* word, uint32 expected, uint32 kick,
		bigtime_t deadline, thread_state state);
	// Ends the calling thread, which must be this one, with the status.
	[[noreturn]] void Exit(status_t status);

	status_t GetInfo(thread_info* info);
	// The old priority, or a negative status.
	status_t SetPriority(int32 priority);
	status_t Rename(const char* name);
	bool HasName(const char* name);

	// The interruptible wait protocol. With `channel` locked, BeginWait()
	// registers this (the calling) thread as asleep on it and gives
	// B_INTERRUPTED at once if the thread was killed; the caller then sleeps
	// on the channel, testing WasKilled() after every wake-up, and calls
	// EndWait() (channel still locked) when it stops waiting, whatever
	// BeginWait() gave. `sem` is the
	// semaphore reported by get_thread_info(), or -1.
	status_t BeginWait(const std::shared_ptr<WaitChannel>& channel, thread_state state,
		sem_id sem);
	void EndWait();

	explicit KernelThread(thread_id id);
	~KernelThread();

	KernelThread(const KernelThread&) = delete;
	KernelThread& operator=(const KernelThread&) = delete;

private:
	// Publishes a spawned thread's end however its entry is left.
	class EndGuard;

	static void* Run(void* holder);
	static void ForgetAdopted(void* holder);
	// Publishes the end (with fExitStatus) and wakes everybody waiting for
	// it; idempotent.
	void Finish();
	void ApplyPriorityLocked();
	void SetNameLocked(const char* name);
	void PublishNameLocked();

	const thread_id fId;
	const std::shared_ptr<WaitChannel> fChannel;

	// Guarded by fChannel.
	thread_func fEntry = nullptr;
	void* fData = nullptr;
	char fName[B_OS_NAME_LENGTH] = {};
	int32 fPriority = B_NORMAL_PRIORITY;
	pthread_t fThread{};
	pid_t fKernelId = -1;
	bool fResumed = false;
	bool fEnded = false;
	status_t fExitStatus = B_OK;

	// Guarded by fWaitLock; fKilled is also read without it.
	mutable pthread_mutex_t fWaitLock = PTHREAD_MUTEX_INITIALIZER;
	std::atomic<bool> fKilled{false};
	std::shared_ptr<WaitChannel> fAsleepOn;
	std::atomic<uint32>* fAsleepOnWord = nullptr;
	uint32 fWordKick = 0;
	thread_state fWaitState = B_THREAD_RUNNING;
	sem_id fWaitSem = -1;

	// The word SnoozeUntil() sleeps on; only a kill changes it. fSnoozing
	// tells get_thread_info() that the thread sleeps in SnoozeUntil().
	std::atomic<uint32> fSnoozeWord{0};
	std::atomic<bool> fSnoozing{false};
};

#endif
