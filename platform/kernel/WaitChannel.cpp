/*
 * Puts threads to sleep on pthread condition variables and wakes them, with deadlines in
 * microseconds. Channel and Sleeper waits both go through wait_until() and release the same
 * channel mutex while asleep, so one lock guards the sleeper list and the wake-ups. A true result
 * does not prove that the awaited event happened; callers must check their own state again.
 */
#include "WaitChannel.h"

#include "OS.h"

#include <errno.h>
#include <time.h>

namespace {

void
init_condition(pthread_cond_t* condition)
{
	pthread_condattr_t attributes;
	pthread_condattr_init(&attributes);
	// Deadlines are system_time() values, which come from the monotonic
	// clock; a change of the wall clock must not stretch or cut a wait.
	pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
	pthread_cond_init(condition, &attributes);
	pthread_condattr_destroy(&attributes);
}

bool
wait_until(pthread_cond_t* condition, pthread_mutex_t* mutex, bigtime_t deadline)
{
	if (deadline == WaitChannel::kNoDeadline) {
		pthread_cond_wait(condition, mutex);
		return true;
	}
	// A deadline already reached returns at once, without releasing the mutex.
	if (deadline <= system_time())
		return false;
	timespec when;
	// Splits microseconds into seconds and nanoseconds: 2500000 gives 2 and 500000000.
	when.tv_sec = deadline / 1000000;
	when.tv_nsec = (deadline % 1000000) * 1000;
	return pthread_cond_timedwait(condition, mutex, &when) != ETIMEDOUT;
}

} // namespace

WaitChannel::WaitChannel()
{
	pthread_mutex_init(&fMutex, nullptr);
	init_condition(&fCondition);
}

WaitChannel::~WaitChannel()
{
	pthread_cond_destroy(&fCondition);
	pthread_mutex_destroy(&fMutex);
}

void
WaitChannel::Lock()
{
	pthread_mutex_lock(&fMutex);
}

void
WaitChannel::Unlock()
{
	pthread_mutex_unlock(&fMutex);
}

bool
WaitChannel::WaitUntil(bigtime_t deadline)
{
	return wait_until(&fCondition, &fMutex, deadline);
}

void
WaitChannel::WakeAll()
{
	pthread_cond_broadcast(&fCondition);
	for (Sleeper* sleeper = fSleepers; sleeper != nullptr; sleeper = sleeper->fNext)
		pthread_cond_signal(&sleeper->fCondition);
}

WaitChannel::Sleeper::Sleeper(WaitChannel& channel)
	: fChannel(channel)
{
	init_condition(&fCondition);
	// New sleepers go in at the head, so the list runs from newest to oldest.
	fNext = channel.fSleepers;
	if (fNext != nullptr)
		fNext->fPrevious = this;
	channel.fSleepers = this;
}

WaitChannel::Sleeper::~Sleeper()
{
	// Without a predecessor this sleeper is the head, and the channel's own pointer must move on.
	if (fPrevious != nullptr)
		fPrevious->fNext = fNext;
	else
		fChannel.fSleepers = fNext;
	if (fNext != nullptr)
		fNext->fPrevious = fPrevious;
	pthread_cond_destroy(&fCondition);
}

bool
WaitChannel::Sleeper::WaitUntil(bigtime_t deadline)
{
	return wait_until(&fCondition, &fChannel.fMutex, deadline);
}

void
WaitChannel::Sleeper::Wake()
{
	pthread_cond_signal(&fCondition);
}
