#include "KernelThread.h"

#include "Futex.h"

#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace {

// The calling thread's record. A plain pointer on purpose: it has no
// destructor, so code that runs after the thread-local objects of the main
// thread are gone (static destructors at exit) can still use the kit. In
// the initial-exec model it is one instruction away rather than a call:
// every snooze and lock asks for it.
thread_local KernelThread* tCurrent __attribute__((tls_model("initial-exec"))) = nullptr;

// Owns an adopted thread's record until that thread ends.
pthread_key_t sAdoptedKey;
pthread_once_t sAdoptedKeyOnce = PTHREAD_ONCE_INIT;

// Linux threads have a nice value each. Normal priority is nice 0; every
// step up or down is one nice step, within what nice allows.
int
NiceFor(int32 priority)
{
	if (priority <= B_IDLE_PRIORITY)
		return 19;
	return std::clamp(B_NORMAL_PRIORITY - priority, -20, 19);
}

} // namespace

// A spawned thread's entry is left by returning, or by exit_thread() or a
// kill of itself, which unwind through the guard's destructor.
class KernelThread::EndGuard {
public:
	explicit EndGuard(KernelThread* thread)
		: fThread(thread)
	{
	}

	~EndGuard()
	{
		fThread->Finish();
		tCurrent = nullptr;
	}

	EndGuard(const EndGuard&) = delete;
	EndGuard& operator=(const EndGuard&) = delete;

private:
	KernelThread* fThread;
};

IdTable<KernelThread>&
KernelThread::Table()
{
	// Never destroyed: threads (the main one included) may use the kit until
	// the very end of the process, after static destructors ran.
	static IdTable<KernelThread>* table = new IdTable<KernelThread>;
	return *table;
}

KernelThread::KernelThread(thread_id id)
	: fId(id)
	, fChannel(std::make_shared<WaitChannel>())
{
}

KernelThread::~KernelThread()
{
	pthread_mutex_destroy(&fWaitLock);
}

KernelThread*
KernelThread::Current()
{
	if (tCurrent != nullptr)
		return tCurrent;

	pthread_once(&sAdoptedKeyOnce, [] { pthread_key_create(&sAdoptedKey, ForgetAdopted); });
	std::shared_ptr<KernelThread> adopted;
	thread_id id = Table().Add([&](thread_id newId) {
		adopted = std::make_shared<KernelThread>(newId);
		char name[16] = {};
		if (pthread_getname_np(pthread_self(), name, sizeof(name)) == 0)
			adopted->SetNameLocked(name);
		adopted->fThread = pthread_self();
		adopted->fKernelId = gettid();
		adopted->fResumed = true;
		return adopted;
	});
	if (id < 0)
		return nullptr;
	auto* holder = new (std::nothrow) std::shared_ptr<KernelThread>(adopted);
	if (holder == nullptr || pthread_setspecific(sAdoptedKey, holder) != 0) {
		delete holder;
		Table().Remove(id);
		return nullptr;
	}
	tCurrent = adopted.get();
	return tCurrent;
}

void
KernelThread::ForgetAdopted(void* holder)
{
	auto* record = static_cast<std::shared_ptr<KernelThread>*>(holder);
	(*record)->Finish();
	Table().Remove((*record)->Id());
	if (tCurrent == record->get())
		tCurrent = nullptr;
	delete record;
}

thread_id
KernelThread::Spawn(thread_func entry, const char* name, int32 priority, void* data)
{
	if (entry == nullptr || priority < B_IDLE_PRIORITY || priority > B_REAL_TIME_PRIORITY)
		return B_BAD_VALUE;

	std::shared_ptr<KernelThread> spawned;
	thread_id id = Table().Add([&](thread_id newId) {
		spawned = std::make_shared<KernelThread>(newId);
		spawned->fEntry = entry;
		spawned->fData = data;
		spawned->fPriority = priority;
		spawned->SetNameLocked(name != nullptr ? name : "");
		return spawned;
	});
	if (id < 0)
		return id;

	// Detached: the POSIX thread frees itself when it ends; wait_for_thread()
	// waits on the record instead, so that a thread nobody waits for (a
	// window's) leaves nothing behind but its small record.
	auto* holder = new (std::nothrow) std::shared_ptr<KernelThread>(spawned);
	pthread_attr_t attributes;
	pthread_t thread;
	int error = ENOMEM;
	if (holder != nullptr && pthread_attr_init(&attributes) == 0) {
		pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
		error = pthread_create(&thread, &attributes, Run, holder);
		pthread_attr_destroy(&attributes);
	}
	if (error != 0) {
		delete holder;
		Table().Remove(id);
		return error == ENOMEM ? B_NO_MEMORY : B_NO_MORE_THREADS;
	}
	return id;
}

void*
KernelThread::Run(void* holder)
{
	std::shared_ptr<KernelThread> self = std::move(
		*static_cast<std::shared_ptr<KernelThread>*>(holder));
	delete static_cast<std::shared_ptr<KernelThread>*>(holder);
	tCurrent = self.get();

	thread_func entry = nullptr;
	void* data = nullptr;
	status_t started = B_OK;
	{
		WaitChannel::Locker locked(*self->fChannel);
		self->fThread = pthread_self();
		self->fKernelId = gettid();
		self->ApplyPriorityLocked();
		self->PublishNameLocked();

		started = self->BeginWait(self->fChannel, B_THREAD_SUSPENDED, -1);
		while (started == B_OK && !self->fResumed) {
			self->fChannel->WaitUntil(WaitChannel::kNoDeadline);
			if (self->WasKilled())
				started = B_INTERRUPTED;
		}
		self->EndWait();
		entry = self->fEntry;
		data = self->fData;
		if (started != B_OK)
			self->fExitStatus = started;
	}

	EndGuard guard(self.get());
	if (started == B_OK) {
		status_t result = entry(data);
		WaitChannel::Locker locked(*self->fChannel);
		self->fExitStatus = result;
	}
	return nullptr;
}

status_t
KernelThread::Resume()
{
	WaitChannel::Locker locked(*fChannel);
	if (fEnded)
		return B_BAD_THREAD_ID;
	if (fResumed)
		return B_BAD_THREAD_STATE;
	fResumed = true;
	fChannel->WakeAll();
	return B_OK;
}

status_t
KernelThread::WaitForEnd(KernelThread* waiter, status_t* exitStatus)
{
	WaitChannel::Locker locked(*fChannel);
	status_t result = B_OK;
	if (!fEnded) {
		if (waiter != nullptr)
			result = waiter->BeginWait(fChannel, B_THREAD_WAITING, -1);
		while (result == B_OK && !fEnded) {
			fChannel->WaitUntil(WaitChannel::kNoDeadline);
			if (waiter != nullptr && waiter->WasKilled())
				result = B_INTERRUPTED;
		}
		if (waiter != nullptr)
			waiter->EndWait();
	}
	if (result == B_OK && exitStatus != nullptr)
		*exitStatus = fExitStatus;
	return result;
}

bool
KernelThread::HasEnded()
{
	WaitChannel::Locker locked(*fChannel);
	return fEnded;
}

void
KernelThread::Kill()
{
	std::shared_ptr<WaitChannel> asleepOn;
	pthread_mutex_lock(&fWaitLock);
	fKilled.store(true);
	asleepOn = fAsleepOn;
	if (fAsleepOnWord != nullptr) {
		// Under fWaitLock, so that the sleeper is still registered and its
		// word still there.
		fAsleepOnWord->fetch_add(fWordKick);
		Futex::Wake(fAsleepOnWord, INT32_MAX);
	}
	pthread_mutex_unlock(&fWaitLock);
	// The thread's own word lives as long as the record, so it is changed
	// and woken whether the thread sleeps on it or not (see SnoozeUntil).
	fSnoozeWord.fetch_add(1);
	Futex::Wake(&fSnoozeWord, INT32_MAX);

	if (asleepOn != nullptr) {
		WaitChannel::Locker locked(*asleepOn);
		asleepOn->WakeAll();
	}
}

status_t
KernelThread::SnoozeUntil(bigtime_t deadline)
{
	// The thread sleeps on a word of its own, which only a kill changes,
	// and needs no registration: Kill() marks the thread and then changes
	// the word, so a sleep either sees the mark or finds the word changed.
	// An early wake-up (a signal) sleeps on to the deadline. Nothing else is
	// touched: a watcher's snooze every 30 ms should cost what a bare sleep
	// does.
	fSnoozing.store(true, std::memory_order_relaxed);
	status_t result = B_OK;
	for (;;) {
		uint32 seen = fSnoozeWord.load();
		if (fKilled.load()) {
			result = B_INTERRUPTED;
			break;
		}
		if (Futex::WaitUntil(&fSnoozeWord, seen, deadline) == B_TIMED_OUT)
			break;
	}
	fSnoozing.store(false, std::memory_order_relaxed);
	return result;
}

status_t
KernelThread::WaitOnWord(std::atomic<uint32>* word, uint32 expected, uint32 kick,
	bigtime_t deadline, thread_state state)
{
	pthread_mutex_lock(&fWaitLock);
	bool killed = fKilled.load();
	if (!killed) {
		fAsleepOnWord = word;
		fWordKick = kick;
		fWaitState = state;
	}
	pthread_mutex_unlock(&fWaitLock);
	if (killed)
		return B_INTERRUPTED;

	status_t result = Futex::Wait(word, expected, deadline);

	pthread_mutex_lock(&fWaitLock);
	fAsleepOnWord = nullptr;
	fWaitState = B_THREAD_RUNNING;
	killed = fKilled.load();
	pthread_mutex_unlock(&fWaitLock);
	return killed ? B_INTERRUPTED : result;
}

void
KernelThread::Exit(status_t status)
{
	{
		WaitChannel::Locker locked(*fChannel);
		fExitStatus = status;
	}
	pthread_exit(nullptr);
}

void
KernelThread::Finish()
{
	WaitChannel::Locker locked(*fChannel);
	fEnded = true;
	fChannel->WakeAll();
}

status_t
KernelThread::GetInfo(thread_info* info)
{
	WaitChannel::Locker locked(*fChannel);
	if (fEnded)
		return B_BAD_THREAD_ID;

	*info = thread_info{};
	info->thread = fId;
	info->team = getpid();
	memcpy(info->name, fName, sizeof(info->name));
	info->priority = fPriority;
	pthread_mutex_lock(&fWaitLock);
	info->state = !fResumed                         ? B_THREAD_SUSPENDED
		: fSnoozing.load(std::memory_order_relaxed) ? B_THREAD_ASLEEP
													: fWaitState;
	info->sem = fWaitSem;
	pthread_mutex_unlock(&fWaitLock);

	// The POSIX thread is known once it started, and it cannot end while
	// the channel is held, since its end goes through Finish().
	if (fKernelId >= 0) {
		clockid_t clock;
		timespec used;
		if (pthread_getcpuclockid(fThread, &clock) == 0 && clock_gettime(clock, &used) == 0) {
			// FIXME: the thread's CPU clock does not tell user from kernel
			// time; all of it is reported as user time.
			info->user_time = bigtime_t(used.tv_sec) * 1000000 + used.tv_nsec / 1000;
		}
		pthread_attr_t attributes;
		if (pthread_getattr_np(fThread, &attributes) == 0) {
			void* stack = nullptr;
			size_t size = 0;
			if (pthread_attr_getstack(&attributes, &stack, &size) == 0) {
				info->stack_base = stack;
				info->stack_end = static_cast<char*>(stack) + size;
			}
			pthread_attr_destroy(&attributes);
		}
	}
	return B_OK;
}

status_t
KernelThread::SetPriority(int32 priority)
{
	if (priority < B_IDLE_PRIORITY || priority > B_REAL_TIME_PRIORITY)
		return B_BAD_VALUE;
	WaitChannel::Locker locked(*fChannel);
	if (fEnded)
		return B_BAD_THREAD_ID;
	int32 old = fPriority;
	fPriority = priority;
	ApplyPriorityLocked();
	return old;
}

void
KernelThread::ApplyPriorityLocked()
{
	// A thread that ended may have left its kernel id to another thread;
	// callers hold the channel and have seen that this one has not ended.
	// Raising a priority needs a privilege the process may lack; the
	// recorded priority stands regardless.
	if (fKernelId >= 0)
		setpriority(PRIO_PROCESS, id_t(fKernelId), NiceFor(fPriority));
}

status_t
KernelThread::Rename(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	WaitChannel::Locker locked(*fChannel);
	if (fEnded)
		return B_BAD_THREAD_ID;
	SetNameLocked(name);
	PublishNameLocked();
	return B_OK;
}

bool
KernelThread::HasName(const char* name)
{
	WaitChannel::Locker locked(*fChannel);
	return !fEnded && strcmp(fName, name) == 0;
}

void
KernelThread::SetNameLocked(const char* name)
{
	strncpy(fName, name, sizeof(fName) - 1);
	fName[sizeof(fName) - 1] = '\0';
}

void
KernelThread::PublishNameLocked()
{
	// The system keeps 15 characters of a thread's name, which is what
	// debuggers and process listings show.
	if (fKernelId < 0)
		return;
	char shortName[16] = {};
	memcpy(shortName, fName, sizeof(shortName) - 1);
	pthread_setname_np(fThread, shortName);
}

status_t
KernelThread::BeginWait(const std::shared_ptr<WaitChannel>& channel, thread_state state,
	sem_id sem)
{
	pthread_mutex_lock(&fWaitLock);
	fAsleepOn = channel;
	fWaitState = state;
	fWaitSem = sem;
	bool killed = fKilled.load();
	pthread_mutex_unlock(&fWaitLock);
	return killed ? B_INTERRUPTED : B_OK;
}

void
KernelThread::EndWait()
{
	pthread_mutex_lock(&fWaitLock);
	fAsleepOn.reset();
	fWaitState = B_THREAD_RUNNING;
	fWaitSem = -1;
	pthread_mutex_unlock(&fWaitLock);
}
