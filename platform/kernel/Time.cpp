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

namespace {

status_t
sleep_until(bigtime_t deadline)
{
	KernelThread* self = KernelThread::Current();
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

} // namespace

extern "C" status_t
snooze(bigtime_t microseconds)
{
	bigtime_t now = system_time();
	return sleep_until(microseconds >= WaitChannel::kNoDeadline - now ? WaitChannel::kNoDeadline
																	  : now + microseconds);
}

extern "C" status_t
snooze_until(bigtime_t time, int timeBase)
{
	if (timeBase != B_SYSTEM_TIMEBASE)
		return B_BAD_VALUE;
	return sleep_until(time);
}
