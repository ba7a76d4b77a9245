/*
 * Counts units under one channel lock and queues the acquires that cannot be served at once.
 * Acquire() either takes its units directly or links a record on its own stack and sleeps until it
 * heads the queue and the count suffices. Release() adds units and wakes that head, while Delete()
 * sets a flag and wakes everyone, leaving each waiter to unlink itself. The functions ending in
 * Locked rely on their caller holding the channel.
 */
#include "Semaphore.h"

#include <string.h>

#include <algorithm>

IdTable<Semaphore>&
Semaphore::Table()
{
	// Never destroyed, like the thread table: semaphores are deleted by
	// static destructors at exit.
	static IdTable<Semaphore>* table = new IdTable<Semaphore>;
	return *table;
}

Semaphore::Semaphore(int32 count, const char* name)
	: fChannel(std::make_shared<WaitChannel>())
	, fCount(count)
{
	if (name != nullptr)
		strncpy(fName, name, sizeof(fName) - 1);
}

status_t
Semaphore::Acquire(KernelThread* waiter, sem_id id, int32 count, bigtime_t deadline, bool poll)
{
	WaitChannel::Locker locked(*fChannel);
	if (fDeleted)
		return B_BAD_SEM_ID;
	// A killed thread gets nothing more, even what is free, so that it ends
	// instead of carrying on with a lock.
	if (waiter != nullptr && waiter->WasKilled())
		return B_INTERRUPTED;
	// With 2 units left and a head waiting for 3, a newcomer asking for 1 still queues.
	if (fHead == nullptr && fCount >= count) {
		fCount -= count;
		return B_OK;
	}
	if (poll)
		return B_WOULD_BLOCK;

	WaitChannel::Sleeper sleeper(*fChannel);
	// The queue points into this stack frame, so every path below must reach DequeueLocked()
	// before returning; the loop therefore sets result instead of returning.
	Waiter self{count, &sleeper};
	EnqueueLocked(&self);
	status_t result = B_OK;
	if (waiter != nullptr)
		result = waiter->BeginWait(fChannel, B_THREAD_WAITING, id);
	bool timedOut = false;
	while (result == B_OK) {
		if (fDeleted) {
			result = B_BAD_SEM_ID;
		} else if (waiter != nullptr && waiter->WasKilled()) {
			result = B_INTERRUPTED;
		} else if (fHead == &self && fCount >= count) {
			fCount -= count;
			break;
		} else if (timedOut) {
			result = B_TIMED_OUT;
		} else {
			// A wait that timed out gets one more look at the count above.
			timedOut = !sleeper.WaitUntil(deadline);
		}
	}
	if (waiter != nullptr)
		waiter->EndWait();
	DequeueLocked(&self);
	// With two waiters for 1 each, Release(2) wakes just the first; its departure leaves 1 unit
	// and wakes the second here. A head that gives up can likewise unblock a smaller request
	// behind it.
	WakeHeadLocked();
	return result;
}

status_t
Semaphore::Release(int32 count)
{
	WaitChannel::Locker locked(*fChannel);
	if (fDeleted)
		return B_BAD_SEM_ID;
	// Subtracting from INT32_MAX cannot overflow once count is known to be positive, whereas
	// adding first could.
	if (count <= 0 || fCount > INT32_MAX - count)
		return B_BAD_VALUE;
	fCount += count;
	WakeHeadLocked();
	return B_OK;
}

status_t
Semaphore::GetCount(int32* count)
{
	WaitChannel::Locker locked(*fChannel);
	if (fDeleted)
		return B_BAD_SEM_ID;
	// Summed in 64 bits because several int32 requests can exceed int32; 1 unit with waiters for 3
	// and 2 gives -4.
	int64 wanted = 0;
	for (Waiter* waiter = fHead; waiter != nullptr; waiter = waiter->next)
		wanted += waiter->count;
	*count = int32(std::max<int64>(int64(fCount) - wanted, INT32_MIN));
	return B_OK;
}

status_t
Semaphore::Delete()
{
	WaitChannel::Locker locked(*fChannel);
	if (fDeleted)
		return B_BAD_SEM_ID;
	fDeleted = true;
	fChannel->WakeAll();
	return B_OK;
}

void
Semaphore::EnqueueLocked(Waiter* waiter)
{
	waiter->previous = fTail;
	if (fTail != nullptr)
		fTail->next = waiter;
	else
		fHead = waiter;
	fTail = waiter;
}

void
Semaphore::DequeueLocked(Waiter* waiter)
{
	if (waiter->previous != nullptr)
		waiter->previous->next = waiter->next;
	else
		fHead = waiter->next;
	if (waiter->next != nullptr)
		waiter->next->previous = waiter->previous;
	else
		fTail = waiter->previous;
}

void
Semaphore::WakeHeadLocked()
{
	if (fHead != nullptr && fCount >= fHead->count)
		fHead->sleeper->Wake();
}
