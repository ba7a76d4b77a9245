#include "LooperLock.h"

#include <algorithm>
#include <chrono>

LooperLock::LooperLock()
	:
	fSem(create_sem(0, "looper lock"))
{
}

LooperLock::~LooperLock()
{
	std::unique_lock<std::mutex> locked(fMutex);
	fClosed = true;
	if (fWaiting > 0 && fSem >= 0)
		release_sem_etc(fSem, fWaiting, 0);
	// Every waiter wakes within one kill-check interval at the latest and
	// leaves refused; the bound only guards against a semaphore that never
	// returns.
	WaitForLeavers(locked, 5000000);
	if (fSem >= 0)
		delete_sem(fSem);
	fSem = -1;
	WaitForLeavers(locked, 1000000);
}

status_t
LooperLock::InitCheck() const
{
	return fSem >= 0 ? B_OK : fSem;
}

status_t
LooperLock::Lock(bigtime_t timeout)
{
	thread_id self = find_thread(nullptr);
	std::unique_lock<std::mutex> locked(fMutex);
	if (fOwner == self) {
		fCount++;
		return B_OK;
	}
	if (fClosed || fSem < 0)
		return B_BAD_VALUE;
	if (fOwner < 0) {
		fOwner = self;
		fCount = 1;
		return B_OK;
	}
	if (timeout <= 0)
		return B_TIMED_OUT;

	bigtime_t deadline = timeout == kForever ? kForever : system_time() + timeout;
	status_t result = B_TIMED_OUT;
	fInside++;
	for (;;) {
		bigtime_t slice = kKillCheckInterval;
		if (deadline != kForever)
			slice = std::min(slice, deadline - system_time());
		if (slice <= 0) {
			result = B_TIMED_OUT;
			break;
		}
		fWaiting++;
		sem_id sem = fSem;
		locked.unlock();
		status_t waited = acquire_sem_etc(sem, 1, B_CAN_INTERRUPT | B_RELATIVE_TIMEOUT, slice);
		locked.lock();
		fWaiting--;
		if (fClosed || waited == B_BAD_SEM_ID) {
			result = B_BAD_VALUE;
			break;
		}
		if (waited == B_INTERRUPTED || thread_was_killed(self)) {
			result = B_INTERRUPTED;
			break;
		}
		if (fOwner < 0) {
			fOwner = self;
			fCount = 1;
			result = B_OK;
			break;
		}
		// Woken by a release that another thread got ahead of, or the slice
		// ended: wait again.
	}
	// A waiter that leaves without the lock may have eaten the wake-up meant
	// for the next one; pass it on.
	if (result != B_OK && fOwner < 0 && fWaiting > 0)
		WakeOneWaiter();
	if (--fInside == 0)
		fAllLeft.notify_all();
	return result;
}

status_t
LooperLock::Unlock()
{
	thread_id self = find_thread(nullptr);
	std::unique_lock<std::mutex> locked(fMutex);
	if (fOwner != self || fCount <= 0)
		return B_NOT_ALLOWED;
	if (fCount == 1 && fReleaseHook != nullptr) {
		void (*hook)(void*) = fReleaseHook;
		void* data = fReleaseHookData;
		// The caller still owns the lock while the hook runs, so nothing
		// that the lock guards can change under it.
		locked.unlock();
		hook(data);
		locked.lock();
	}
	if (--fCount == 0) {
		fOwner = -1;
		if (fWaiting > 0)
			WakeOneWaiter();
	}
	return B_OK;
}

int32
LooperLock::UnlockAll()
{
	thread_id self = find_thread(nullptr);
	std::unique_lock<std::mutex> locked(fMutex);
	if (fOwner != self || fCount <= 0)
		return 0;
	if (fReleaseHook != nullptr) {
		void (*hook)(void*) = fReleaseHook;
		void* data = fReleaseHookData;
		locked.unlock();
		hook(data);
		locked.lock();
	}
	// One step, so that nothing here touches the lock after it is free: the
	// next owner may be a looper's thread that deletes the looper at once.
	int32 count = fCount;
	fCount = 0;
	fOwner = -1;
	if (fWaiting > 0)
		WakeOneWaiter();
	return count;
}

bool
LooperLock::IsHeldByCaller() const
{
	thread_id self = find_thread(nullptr);
	std::lock_guard<std::mutex> locked(fMutex);
	return fOwner == self && fCount > 0;
}

thread_id
LooperLock::Owner() const
{
	std::lock_guard<std::mutex> locked(fMutex);
	return fOwner;
}

int32
LooperLock::Count() const
{
	std::lock_guard<std::mutex> locked(fMutex);
	return fCount;
}

void
LooperLock::Close()
{
	std::lock_guard<std::mutex> locked(fMutex);
	fClosed = true;
	if (fWaiting > 0 && fSem >= 0)
		release_sem_etc(fSem, fWaiting, 0);
}

bool
LooperLock::IsClosed() const
{
	std::lock_guard<std::mutex> locked(fMutex);
	return fClosed;
}

void
LooperLock::SetReleaseHook(void (*hook)(void*), void* data)
{
	std::lock_guard<std::mutex> locked(fMutex);
	fReleaseHook = hook;
	fReleaseHookData = data;
}

void
LooperLock::WakeOneWaiter()
{
	if (fSem >= 0)
		release_sem(fSem);
}

bool
LooperLock::WaitForLeavers(std::unique_lock<std::mutex>& locked, bigtime_t timeout)
{
	return fAllLeft.wait_for(locked, std::chrono::microseconds(timeout),
		[this] { return fInside == 0; });
}
