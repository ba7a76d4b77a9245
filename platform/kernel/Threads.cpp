// The thread calls of the kernel kit, over the records of KernelThread.
#include "KernelThread.h"

#include <unistd.h>

namespace {

std::shared_ptr<KernelThread>
FindLive(thread_id id)
{
	// A spawned thread that ended stays in the table until it is collected, so finding a record
	// does not prove the thread still runs.
	std::shared_ptr<KernelThread> thread = KernelThread::Table().Find(id);
	if (thread != nullptr && thread->HasEnded())
		return nullptr;
	return thread;
}

// What call(thread) gives for a known thread, else B_BAD_THREAD_ID.
template<typename Call>
status_t
OnThread(thread_id id, Call call)
{
	// The shared pointer keeps the record alive through the call even if another thread removes
	// the id meanwhile.
	std::shared_ptr<KernelThread> thread = KernelThread::Table().Find(id);
	if (thread == nullptr)
		return B_BAD_THREAD_ID;
	return call(*thread);
}

} // namespace

extern "C" thread_id
spawn_thread(thread_func entry, const char* name, int32 priority, void* data)
{
	return KernelThread::Spawn(entry, name, priority, data);
}

extern "C" status_t
resume_thread(thread_id id)
{
	return OnThread(id, [](KernelThread& thread) { return thread.Resume(); });
}

extern "C" status_t
wait_for_thread(thread_id id, status_t* exitValue)
{
	std::shared_ptr<KernelThread> thread = KernelThread::Table().Find(id);
	if (thread == nullptr)
		return B_BAD_THREAD_ID;
	KernelThread* self = KernelThread::Current();
	if (self == thread.get())
		return B_DONT_DO_THAT;
	// A thread still suspended would never end.
	thread->Resume();
	// Resume()'s status is dropped above because a thread that already runs refuses it, which is
	// no obstacle to waiting.
	status_t result = thread->WaitForEnd(self, exitValue);
	// The id is given up only after a successful wait; an interrupted one leaves the record in
	// place, so the end can still be collected later.
	if (result == B_OK)
		KernelThread::Table().Remove(id);
	return result;
}

extern "C" status_t
kill_thread(thread_id id)
{
	std::shared_ptr<KernelThread> thread = FindLive(id);
	if (thread == nullptr)
		return B_BAD_THREAD_ID;
	thread->Kill();
	if (thread.get() == KernelThread::Current()) {
		KernelThread* self = thread.get();
		// Exit() does not return, so the local reference is dropped first instead of counting on
		// this frame being left normally. The raw pointer stays valid because a running thread
		// keeps its own record alive.
		thread.reset();
		self->Exit(B_INTERRUPTED);
	}
	return B_OK;
}

extern "C" bool
thread_was_killed(thread_id id)
{
	// Looks in the table directly, not through FindLive(), so a killed thread that has ended still
	// answers true until it is collected.
	std::shared_ptr<KernelThread> thread = KernelThread::Table().Find(id);
	return thread != nullptr && thread->WasKilled();
}

extern "C" thread_id
find_thread(const char* name)
{
	if (name == nullptr) {
		KernelThread* self = KernelThread::Current();
		return self != nullptr ? self->Id() : B_NO_MEMORY;
	}
	auto [id, thread] = KernelThread::Table().FindFirst([name](KernelThread& candidate) {
		return candidate.HasName(name);
	});
	// A negative id beside a null record is an error status and is passed on; otherwise there was
	// simply no match.
	if (thread == nullptr)
		return id < 0 ? id : B_NAME_NOT_FOUND;
	return id;
}

extern "C" status_t
get_thread_info(thread_id id, thread_info* info)
{
	if (info == nullptr)
		return B_BAD_VALUE;
	return OnThread(id, [info](KernelThread& thread) { return thread.GetInfo(info); });
}

extern "C" status_t
set_thread_priority(thread_id id, int32 priority)
{
	return OnThread(id, [priority](KernelThread& thread) { return thread.SetPriority(priority); });
}

extern "C" status_t
rename_thread(thread_id id, const char* name)
{
	return OnThread(id, [name](KernelThread& thread) { return thread.Rename(name); });
}

extern "C" void
exit_thread(status_t status)
{
	// Without a record there is nowhere to publish the status, so the thread just ends and the
	// status is lost.
	KernelThread* self = KernelThread::Current();
	if (self == nullptr)
		pthread_exit(nullptr);
	self->Exit(status);
}
