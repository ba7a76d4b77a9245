#include "LooperLock.h"

#include "Futex.h"
#include "KernelThread.h"
#include "WaitChannel.h"

namespace {

// The calling thread's id, kept where one instruction reaches it: the kit's
// find_thread() is a call into the library and a look-up of its own
// thread-local record, too much for a lock that is free most of the time.
// A thread's id never changes while it runs; a new thread starts at -1.
thread_local thread_id tSelf __attribute__((tls_model("initial-exec"))) = -1;

inline thread_id
current_thread()
{
	thread_id self = tSelf;
	if (self < 0)
		tSelf = self = find_thread(nullptr);
	return self;
}

inline void
spin_pause()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#endif
}

} // namespace

LooperLock::~LooperLock()
{
	Close();
	// Every waiter was woken by Close() and leaves refused; the last one to
	// leave sees kDestroying and wakes this thread.
	uint32 inside = fInside.fetch_or(kDestroying) | kDestroying;
	bigtime_t deadline = system_time() + kLeaveTimeout;
	while (inside != kDestroying) {
		if (Futex::Wait(&fInside, inside, deadline) == B_TIMED_OUT)
			break;
		inside = fInside.load();
	}
}

status_t
LooperLock::InitCheck() const
{
	return B_OK;
}

status_t
LooperLock::Lock(bigtime_t timeout)
{
	thread_id self = current_thread();
	if (fOwner.load(std::memory_order_relaxed) == self) {
		fCount.store(fCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
		return B_OK;
	}
	uint32 word = fWord.load(std::memory_order_relaxed);
	if ((word & kLocked) == 0
		&& fWord.compare_exchange_strong(word, word | kLocked, std::memory_order_acquire,
			std::memory_order_relaxed)) {
		// A Close() that came before the release this acquire saw is seen
		// here: a closed lock is given back at once.
		if (fClosed.load(std::memory_order_relaxed)) {
			Release();
			return B_BAD_VALUE;
		}
		Take(self);
		return B_OK;
	}
	if (fClosed.load(std::memory_order_relaxed))
		return B_BAD_VALUE;
	if (timeout <= 0)
		return B_TIMED_OUT;
	return LockContended(self, timeout);
}

status_t
LooperLock::LockContended(thread_id self, bigtime_t timeout)
{
	fInside.fetch_add(1);
	KernelThread* thread = KernelThread::Current();
	bigtime_t deadline = timeout == kForever ? WaitChannel::kNoDeadline : system_time() + timeout;
	status_t result = B_OK;
	bool slept = false;
	int32 spins = 0;
	for (;;) {
		if (fClosed.load(std::memory_order_acquire)) {
			result = B_BAD_VALUE;
			break;
		}
		if (thread != nullptr && thread->WasKilled()) {
			result = B_INTERRUPTED;
			break;
		}
		uint32 word = fWord.load(std::memory_order_relaxed);
		if ((word & kLocked) == 0) {
			// A thread that slept keeps kSleepers up: others may sleep still,
			// and its release must wake one of them.
			uint32 taken = word | kLocked | (slept ? kSleepers : 0);
			if (fWord.compare_exchange_weak(word, taken, std::memory_order_acquire,
					std::memory_order_relaxed)) {
				if (fClosed.load(std::memory_order_relaxed)) {
					Release();
					result = B_BAD_VALUE;
				} else {
					Take(self);
				}
				break;
			}
			continue;
		}
		if (spins < kSpins) {
			spins++;
			spin_pause();
			continue;
		}
		if (deadline != WaitChannel::kNoDeadline && system_time() >= deadline) {
			result = B_TIMED_OUT;
			break;
		}
		if ((word & kSleepers) == 0) {
			if (!fWord.compare_exchange_weak(word, word | kSleepers, std::memory_order_relaxed))
				continue;
			word |= kSleepers;
		}
		status_t waited = thread != nullptr
			? thread->WaitOnWord(&fWord, word, kKick, deadline, B_THREAD_WAITING)
			: Futex::Wait(&fWord, word, deadline);
		slept = true;
		if (waited == B_INTERRUPTED) {
			result = B_INTERRUPTED;
			break;
		}
	}
	if (result != B_OK && slept) {
		// The release that woke this thread may have been meant for the
		// next sleeper: wake one in its place, or leave the flag up for the
		// holder's release to do it.
		for (;;) {
			uint32 word = fWord.load(std::memory_order_relaxed);
			if ((word & kLocked) == 0) {
				Futex::Wake(&fWord, 1);
				break;
			}
			if ((word & kSleepers) != 0
				|| fWord.compare_exchange_weak(word, word | kSleepers, std::memory_order_relaxed))
				break;
		}
	}
	// Nothing of the lock is touched after this but the wake, which the
	// destructor waits for.
	if (fInside.fetch_sub(1) == (kDestroying | 1))
		Futex::Wake(&fInside, 1);
	return result;
}

void
LooperLock::Take(thread_id self)
{
	fOwner.store(self, std::memory_order_relaxed);
	fCount.store(1, std::memory_order_relaxed);
}

void
LooperLock::Release()
{
	uint32 before = fWord.fetch_and(~(kLocked | kSleepers), std::memory_order_release);
	if ((before & kSleepers) != 0)
		Futex::Wake(&fWord, 1);
}

status_t
LooperLock::Unlock()
{
	thread_id self = current_thread();
	if (fOwner.load(std::memory_order_relaxed) != self)
		return B_NOT_ALLOWED;
	int32 count = fCount.load(std::memory_order_relaxed);
	if (count > 1) {
		fCount.store(count - 1, std::memory_order_relaxed);
		return B_OK;
	}
	// The caller still owns the lock while the hook runs, so nothing that
	// the lock guards can change under it; the hook may lock again.
	RunReleaseHook();
	fCount.store(0, std::memory_order_relaxed);
	fOwner.store(-1, std::memory_order_relaxed);
	Release();
	return B_OK;
}

int32
LooperLock::UnlockAll()
{
	thread_id self = current_thread();
	if (fOwner.load(std::memory_order_relaxed) != self)
		return 0;
	RunReleaseHook();
	int32 count = fCount.load(std::memory_order_relaxed);
	fCount.store(0, std::memory_order_relaxed);
	fOwner.store(-1, std::memory_order_relaxed);
	Release();
	return count;
}

bool
LooperLock::IsHeldByCaller() const
{
	return fOwner.load(std::memory_order_relaxed) == current_thread();
}

thread_id
LooperLock::Owner() const
{
	return fOwner.load(std::memory_order_relaxed);
}

int32
LooperLock::Count() const
{
	return fCount.load(std::memory_order_relaxed);
}

void
LooperLock::Close()
{
	fClosed.store(true);
	// A waiter that was about to sleep finds the word changed.
	fWord.fetch_add(kKick);
	Futex::Wake(&fWord, INT32_MAX);
}

bool
LooperLock::IsClosed() const
{
	return fClosed.load();
}

void
LooperLock::SetReleaseHook(void (*hook)(void*), void* data)
{
	// The data goes first, so that a release that sees a new hook sees its
	// data too.
	if (hook != nullptr)
		fReleaseHookData.store(data, std::memory_order_relaxed);
	fReleaseHook.store(hook, std::memory_order_release);
	if (hook == nullptr)
		fReleaseHookData.store(nullptr, std::memory_order_relaxed);
}

void
LooperLock::RunReleaseHook()
{
	void (*hook)(void*) = fReleaseHook.load(std::memory_order_acquire);
	if (hook != nullptr)
		hook(fReleaseHookData.load(std::memory_order_relaxed));
}
