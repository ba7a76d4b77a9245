// A mutex with one condition variable, on the monotonic clock that
// system_time() reads. Every blocking wait of the kernel kit (a semaphore, a
// snooze, a thread's start gate, waiting for a thread's end) sleeps on one of
// these, so that kill_thread() can wake the sleeper by locking the channel it
// sleeps on and broadcasting.
//
// A wait may also sleep on a condition of its own (a Sleeper), so that a
// wake-up can reach that one sleeper instead of every one: a semaphore hands
// each release to the head of its queue without waking the queue behind it.
// The channel lists its sleepers, and WakeAll() reaches them too.
//
// Thread rules: any thread may lock the channel; WaitUntil(), WakeAll() and
// everything of a Sleeper are called with it locked. Channels are held by
// std::shared_ptr, so that a killer that found a sleeper's channel can still
// lock it after its owner (a deleted semaphore, say) let go of it.
#ifndef VISTREL_WAIT_CHANNEL_H
#define VISTREL_WAIT_CHANNEL_H

#include "SupportDefs.h"

#include <pthread.h>

class WaitChannel {
public:
	// No deadline: WaitUntil() with it sleeps until woken.
	static constexpr bigtime_t kNoDeadline = INT64_MAX;

	// Holds a channel locked for the span of a scope.
	class Locker {
	public:
		explicit Locker(WaitChannel& channel)
			: fChannel(channel)
		{
			fChannel.Lock();
		}

		~Locker() { fChannel.Unlock(); }

		Locker(const Locker&) = delete;
		Locker& operator=(const Locker&) = delete;

	private:
		WaitChannel& fChannel;
	};

	// One waiting thread that can be woken alone; made and destroyed on its
	// stack with the channel locked, and listed on the channel in between.
	class Sleeper {
	public:
		explicit Sleeper(WaitChannel& channel);
		~Sleeper();

		// As the channel's WaitUntil(), on this sleeper's own condition.
		bool WaitUntil(bigtime_t deadline);
		void Wake();

		Sleeper(const Sleeper&) = delete;
		Sleeper& operator=(const Sleeper&) = delete;

	private:
		friend class WaitChannel;

		WaitChannel& fChannel;
		pthread_cond_t fCondition;
		Sleeper* fNext = nullptr;
		Sleeper* fPrevious = nullptr;
	};

	WaitChannel();
	~WaitChannel();

	void Lock();
	void Unlock();

	// Sleeps until woken (or spuriously); the caller holds the channel and
	// holds it again on return. Returns false once the deadline, a
	// system_time() value, has passed.
	bool WaitUntil(bigtime_t deadline);
	// Wakes every thread asleep on the channel, Sleepers included.
	void WakeAll();

	WaitChannel(const WaitChannel&) = delete;
	WaitChannel& operator=(const WaitChannel&) = delete;

private:
	pthread_mutex_t fMutex;
	pthread_cond_t fCondition;
	Sleeper* fSleepers = nullptr;
};

#endif
