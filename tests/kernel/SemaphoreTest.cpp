// Counted semaphores: time-outs, deletion under waiters, counts and order.
#include "OS.h"
#include "ThreadWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace {

constexpr bigtime_t kShortWait = 50000;

struct TimeoutCase {
	const char* name;
	int32 initialCount;
	uint32 flags;
	// Relative to the call for B_ABSOLUTE_TIMEOUT.
	bigtime_t timeout;
	status_t expected;
	bigtime_t minimumWait;
};

class SemaphoreTimeout : public testing::TestWithParam<TimeoutCase> {};

TEST_P(SemaphoreTimeout, GivesTheStatusAfterTheTimeout)
{
	const TimeoutCase& c = GetParam();
	sem_id sem = create_sem(c.initialCount, "timeout");
	ASSERT_GT(sem, 0);

	bigtime_t start = system_time();
	bigtime_t timeout = (c.flags & B_ABSOLUTE_TIMEOUT) != 0 ? start + c.timeout : c.timeout;
	EXPECT_EQ(acquire_sem_etc(sem, 1, c.flags, timeout), c.expected);
	EXPECT_GE(system_time() - start, c.minimumWait);

	EXPECT_EQ(delete_sem(sem), B_OK);
}

INSTANTIATE_TEST_SUITE_P(Semaphore, SemaphoreTimeout,
	testing::Values(
		TimeoutCase{"RelativeZeroWouldBlock", 0, B_RELATIVE_TIMEOUT, 0, B_WOULD_BLOCK, 0},
		TimeoutCase{"RelativeNegativeWouldBlock", 0, B_RELATIVE_TIMEOUT, -5, B_WOULD_BLOCK, 0},
		TimeoutCase{"RelativeTimesOut", 0, B_RELATIVE_TIMEOUT, kShortWait, B_TIMED_OUT, kShortWait},
		TimeoutCase{"AbsoluteTimesOut", 0, B_ABSOLUTE_TIMEOUT, kShortWait, B_TIMED_OUT, kShortWait},
		TimeoutCase{"AbsoluteInThePastTimesOut", 0, B_ABSOLUTE_TIMEOUT, -kShortWait, B_TIMED_OUT, 0},
		TimeoutCase{"RelativeAvailable", 1, B_RELATIVE_TIMEOUT, 0, B_OK, 0},
		TimeoutCase{"AbsoluteAvailable", 1, B_ABSOLUTE_TIMEOUT, -kShortWait, B_OK, 0},
		TimeoutCase{"NoTimeoutAvailable", 1, 0, 0, B_OK, 0}),
	[](const testing::TestParamInfo<TimeoutCase>& info) { return info.param.name; });

TEST(Semaphore, ReleaseWakesABlockedWaiter)
{
	sem_id sem = create_sem(0, "wake");
	thread_id waiter = StartThread(AcquireOnce, &sem);
	ASSERT_TRUE(WaitForState(waiter, B_THREAD_WAITING));
	thread_info info;
	ASSERT_EQ(get_thread_info(waiter, &info), B_OK);
	EXPECT_EQ(info.sem, sem);

	EXPECT_EQ(release_sem(sem), B_OK);
	EXPECT_EQ(ExitStatus(waiter), B_OK);
	delete_sem(sem);
}

TEST(Semaphore, DeleteWakesEveryWaiterWithAnError)
{
	sem_id sem = create_sem(0, "deleted under waiters");
	std::vector<thread_id> waiters;
	for (int i = 0; i < 4; i++)
		waiters.push_back(StartThread(AcquireOnce, &sem));
	for (thread_id waiter : waiters)
		ASSERT_TRUE(WaitForState(waiter, B_THREAD_WAITING));

	EXPECT_EQ(delete_sem(sem), B_OK);
	for (thread_id waiter : waiters) {
		EXPECT_EQ(ExitStatus(waiter), B_BAD_SEM_ID);
	}
}

TEST(Semaphore, EveryCallOnADeletedIdFails)
{
	sem_id sem = create_sem(3, "gone");
	ASSERT_EQ(delete_sem(sem), B_OK);

	int32 count = 0;
	const std::vector<std::pair<const char*, std::function<status_t()>>> calls = {
		{"acquire_sem", [&] { return acquire_sem(sem); }},
		{"acquire_sem_etc", [&] { return acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 1000); }},
		{"release_sem", [&] { return release_sem(sem); }},
		{"release_sem_etc", [&] { return release_sem_etc(sem, 2, 0); }},
		{"get_sem_count", [&] { return get_sem_count(sem, &count); }},
		{"delete_sem", [&] { return delete_sem(sem); }},
	};
	for (const auto& [name, call] : calls)
		EXPECT_EQ(call(), B_BAD_SEM_ID) << name;
}

TEST(Semaphore, IdsThatWereNeverMadeFail)
{
	for (sem_id sem : {0, -1, INT32_MAX}) {
		EXPECT_EQ(acquire_sem(sem), B_BAD_SEM_ID);
		EXPECT_EQ(release_sem(sem), B_BAD_SEM_ID);
		EXPECT_EQ(delete_sem(sem), B_BAD_SEM_ID);
	}
}

TEST(Semaphore, BadCountsAreRefused)
{
	EXPECT_EQ(create_sem(-1, "negative"), B_BAD_VALUE);
	sem_id sem = create_sem(INT32_MAX - 1, "nearly full");
	EXPECT_EQ(acquire_sem_etc(sem, 0, 0, 0), B_BAD_VALUE);
	EXPECT_EQ(release_sem_etc(sem, 0, 0), B_BAD_VALUE);
	EXPECT_EQ(release_sem_etc(sem, 2, 0), B_BAD_VALUE);
	int32 count = 0;
	EXPECT_EQ(get_sem_count(sem, &count), B_OK);
	EXPECT_EQ(count, INT32_MAX - 1);
	delete_sem(sem);
}

struct CountedAcquire {
	sem_id sem;
	int32 count;
};

int32
AcquireCounted(void* data)
{
	auto* acquire = static_cast<CountedAcquire*>(data);
	return acquire_sem_etc(acquire->sem, acquire->count, 0, 0);
}

TEST(Semaphore, AWaiterForSeveralUnitsHoldsBackLaterOnes)
{
	sem_id sem = create_sem(1, "queue");
	CountedAcquire big{sem, 3};
	thread_id waiter = StartThread(AcquireCounted, &big);
	ASSERT_TRUE(WaitForState(waiter, B_THREAD_WAITING));

	int32 count = 0;
	EXPECT_EQ(get_sem_count(sem, &count), B_OK);
	EXPECT_EQ(count, -2);
	// The one unit that is free belongs to the queue, not to a newcomer.
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);

	EXPECT_EQ(release_sem_etc(sem, 2, 0), B_OK);
	EXPECT_EQ(ExitStatus(waiter), B_OK);
	EXPECT_EQ(get_sem_count(sem, &count), B_OK);
	EXPECT_EQ(count, 0);
	delete_sem(sem);
}

TEST(Semaphore, AWaiterThatTimesOutLeavesTheQueue)
{
	sem_id sem = create_sem(0, "leaving");
	EXPECT_EQ(acquire_sem_etc(sem, 2, B_RELATIVE_TIMEOUT, 10000), B_TIMED_OUT);
	int32 count = -1;
	EXPECT_EQ(get_sem_count(sem, &count), B_OK);
	EXPECT_EQ(count, 0);
	EXPECT_EQ(release_sem(sem), B_OK);
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
	delete_sem(sem);
}

struct Counter {
	sem_id lock;
	int64 value = 0;
};

int32
CountUnderLock(void* data)
{
	auto* counter = static_cast<Counter*>(data);
	for (int i = 0; i < 2000; i++) {
		if (acquire_sem(counter->lock) != B_OK)
			return B_ERROR;
		counter->value++;
		release_sem(counter->lock);
	}
	return B_OK;
}

TEST(Semaphore, UsedAsAMutexItSerialisesThreads)
{
	Counter counter{create_sem(1, "mutex")};
	std::vector<thread_id> threads;
	for (int i = 0; i < 6; i++)
		threads.push_back(StartThread(CountUnderLock, &counter));
	for (thread_id thread : threads) {
		EXPECT_EQ(ExitStatus(thread), B_OK);
	}
	EXPECT_EQ(counter.value, 6 * 2000);
	delete_sem(counter.lock);
}

TEST(Semaphore, DeleteRacingWithWaitersFreesNothingInUse)
{
	for (int round = 0; round < 100; round++) {
		sem_id sem = create_sem(0, "racing");
		thread_id waiters[3];
		for (thread_id& waiter : waiters)
			waiter = StartThread(AcquireOnce, &sem);
		if (round % 2 == 0)
			snooze(100);
		ASSERT_EQ(delete_sem(sem), B_OK);
		for (thread_id waiter : waiters) {
			ASSERT_EQ(ExitStatus(waiter), B_BAD_SEM_ID);
		}
	}
}

} // namespace
