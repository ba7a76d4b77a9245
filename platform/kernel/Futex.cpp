#include "Futex.h"

#include "OS.h"
#include "WaitChannel.h"

#include <errno.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static_assert(sizeof(std::atomic<uint32>) == sizeof(uint32)
		&& std::atomic<uint32>::is_always_lock_free,
	"a futex word is a plain 32-bit word");

status_t
Futex::Wait(std::atomic<uint32>* word, uint32 expected, bigtime_t deadline)
{
	if (deadline != WaitChannel::kNoDeadline && deadline <= system_time())
		return B_TIMED_OUT;
	return WaitUntil(word, expected, deadline);
}

status_t
Futex::WaitUntil(std::atomic<uint32>* word, uint32 expected, bigtime_t deadline)
{
	timespec when;
	timespec* until = nullptr;
	if (deadline != WaitChannel::kNoDeadline) {
		// A time before the clock's start is the start: already passed.
		bigtime_t at = deadline < 0 ? 0 : deadline;
		when.tv_sec = at / 1000000;
		when.tv_nsec = (at % 1000000) * 1000;
		until = &when;
	}
	// FUTEX_WAIT_BITSET takes an absolute time on the monotonic clock, the
	// clock of system_time(), so a wait that is woken early and goes on does
	// not stretch its deadline.
	long result = syscall(SYS_futex, reinterpret_cast<uint32*>(word),
		FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, expected, until, nullptr, FUTEX_BITSET_MATCH_ANY);
	if (result != 0 && errno == ETIMEDOUT)
		return B_TIMED_OUT;
	return B_OK;
}

void
Futex::Wake(std::atomic<uint32>* word, int32 count)
{
	syscall(SYS_futex, reinterpret_cast<uint32*>(word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, count,
		nullptr, nullptr, 0);
}
