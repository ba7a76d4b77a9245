#include "WaitChannel.h"

#include "OS.h"

#include <errno.h>
#include <time.h>

WaitChannel::WaitChannel()
{
	pthread_mutex_init(&fMutex, nullptr);
	pthread_condattr_t attributes;
	pthread_condattr_init(&attributes);
	// Deadlines are system_time() values, which come from the monotonic
	// clock; a change of the wall clock must not stretch or cut a wait.
	pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
	pthread_cond_init(&fCondition, &attributes);
	pthread_condattr_destroy(&attributes);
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
	if (deadline == kNoDeadline) {
		pthread_cond_wait(&fCondition, &fMutex);
		return true;
	}
	if (deadline <= system_time())
		return false;
	timespec when;
	when.tv_sec = deadline / 1000000;
	when.tv_nsec = (deadline % 1000000) * 1000;
	return pthread_cond_timedwait(&fCondition, &fMutex, &when) != ETIMEDOUT;
}

void
WaitChannel::WakeAll()
{
	pthread_cond_broadcast(&fCondition);
}
