// Time in the kernel kit: the monotonic clock and interruptible sleeps.
#include "KernelThread.h"

#include <errno.h>
#include <time.h>

extern "C" bigtime_t
system_time(void)
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

extern "C" status_t
snooze(bigtime_t microseconds)
{
	KernelThread* self = KernelThread::Current();
	bigtime_t now = system_time();
	bigtime_t deadline = microseconds >= WaitChannel::kNoDeadline - now
		? WaitChannel::kNoDeadline : now + microseconds;
	if (self == nullptr) {
		// Without a record the sleep cannot be interrupted; it still lasts
		// its full length, across signals.
		timespec when{time_t(deadline / 1000000), long(deadline % 1000000) * 1000};
		while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
		}
		return B_OK;
	}

	return self->SnoozeUntil(deadline);
}
