// A counted, named semaphore of the kernel kit.
//
// Thread rules: every member may be called from any thread. The channel
// guards the count, the queue of waiters and the deleted flag; waiters sleep
// on it. Semaphores are held by std::shared_ptr from the table and from
// every call in progress, so a Delete() racing with waiters never frees what
// they still use: they wake, see the flag and leave with B_BAD_SEM_ID.
// Waiters are served first come, first served: a thread that asks for more
// than is there keeps the ones behind it waiting, as a newcomer does not
// overtake a queue. Only the head of the queue is woken when it can be
// served, and it wakes the next one as it leaves; the rest sleep on (a
// release among a hundred waiters wakes one thread, not a hundred).
#ifndef VISTREL_SEMAPHORE_H
#define VISTREL_SEMAPHORE_H

#include "KernelThread.h"

class Semaphore {
public:
	// The table of every semaphore that was not deleted.
	static IdTable<Semaphore>& Table();

	Semaphore(int32 count, const char* name);

	// Takes count units, waiting until they are there. The deadline is a
	// system_time() value (WaitChannel::kNoDeadline: none); with poll, an
	// acquire that would wait gives B_WOULD_BLOCK instead. waiter is the
	// calling thread, so that kill_thread() can interrupt the wait (nullptr
	// when its record could not be had). B_OK, B_TIMED_OUT, B_WOULD_BLOCK,
	// B_INTERRUPTED or B_BAD_SEM_ID.
	status_t Acquire(KernelThread* waiter, sem_id id, int32 count, bigtime_t deadline, bool poll);
	// B_OK, B_BAD_VALUE for a count that is not positive or would overflow,
	// B_BAD_SEM_ID once deleted.
	status_t Release(int32 count);
	// The count less what the waiting threads ask for, so negative while
	// threads wait.
	status_t GetCount(int32* count);
	// Wakes every waiter with B_BAD_SEM_ID; any later call gives it too.
	status_t Delete();

	Semaphore(const Semaphore&) = delete;
	Semaphore& operator=(const Semaphore&) = delete;

private:
	// One waiting acquire, on its caller's stack, in the queue.
	struct Waiter {
		int32 count;
		WaitChannel::Sleeper* sleeper;
		Waiter* next = nullptr;
		Waiter* previous = nullptr;
	};

	void EnqueueLocked(Waiter* waiter);
	void DequeueLocked(Waiter* waiter);
	// Wakes the queue when its head can now be served.
	void WakeHeadLocked();

	const std::shared_ptr<WaitChannel> fChannel;
	int32 fCount;
	bool fDeleted = false;
	Waiter* fHead = nullptr;
	Waiter* fTail = nullptr;
	char fName[B_OS_NAME_LENGTH] = {};
};

#endif
