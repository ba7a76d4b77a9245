// The semaphore calls of the kernel kit, over the records of Semaphore.
#include "Semaphore.h"

namespace {

// The deadline of an acquire as a system_time() value; poll is set when the
// acquire must not wait at all.
bigtime_t
DeadlineFor(uint32 flags, bigtime_t timeout, bool* poll)
{
	*poll = false;
	if ((flags & B_RELATIVE_TIMEOUT) != 0) {
		if (timeout <= 0) {
			*poll = true;
			return 0;
		}
		bigtime_t now = system_time();
		if (timeout >= WaitChannel::kNoDeadline - now)
			return WaitChannel::kNoDeadline;
		return now + timeout;
	}
	if ((flags & B_ABSOLUTE_TIMEOUT) != 0)
		return timeout;
	return WaitChannel::kNoDeadline;
}

// What call(semaphore) gives for a semaphore that exists, else
// B_BAD_SEM_ID.
template<typename Call>
status_t
OnSemaphore(sem_id id, Call call)
{
	std::shared_ptr<Semaphore> semaphore = Semaphore::Table().Find(id);
	if (semaphore == nullptr)
		return B_BAD_SEM_ID;
	return call(*semaphore);
}

} // namespace

extern "C" sem_id
create_sem(int32 count, const char* name)
{
	if (count < 0)
		return B_BAD_VALUE;
	return Semaphore::Table().Add([&](sem_id) {
		return std::make_shared<Semaphore>(count, name);
	});
}

extern "C" status_t
delete_sem(sem_id id)
{
	std::shared_ptr<Semaphore> semaphore = Semaphore::Table().Remove(id);
	if (semaphore == nullptr)
		return B_BAD_SEM_ID;
	return semaphore->Delete();
}

extern "C" status_t
acquire_sem(sem_id id)
{
	return acquire_sem_etc(id, 1, 0, 0);
}

extern "C" status_t
acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout)
{
	return OnSemaphore(id, [=](Semaphore& semaphore) -> status_t {
		if (count <= 0)
			return B_BAD_VALUE;
		bool poll;
		bigtime_t deadline = DeadlineFor(flags, timeout, &poll);
		return semaphore.Acquire(KernelThread::Current(), id, count, deadline, poll);
	});
}

extern "C" status_t
release_sem(sem_id id)
{
	return release_sem_etc(id, 1, 0);
}

extern "C" status_t
release_sem_etc(sem_id id, int32 count, uint32 /*flags*/)
{
	return OnSemaphore(id, [count](Semaphore& semaphore) { return semaphore.Release(count); });
}

extern "C" status_t
get_sem_count(sem_id id, int32* count)
{
	if (count == nullptr)
		return B_BAD_VALUE;
	return OnSemaphore(id, [count](Semaphore& semaphore) { return semaphore.GetCount(count); });
}
