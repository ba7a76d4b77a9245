// Counted semaphores: time-outs, deletion under waiters, counts and order.
#include "CaseName.h"
#include "OS.h"
#include "ThreadWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace {

// Exercises counted semaphores through real threads. The usual path is to start a thread that
// acquires, wait until it is reported as blocked, then release, delete, kill or let time run out,
// and read the status from the thread's exit. The queue tests also share an atomic counter, from
// which each waiter takes its place among those served. Data handed to a thread lives on the
// test's stack, so a thread has to be collected before its test returns. Times are in
// microseconds.
constexpr bigtime_t kShortWait = 50000;

// One acquire of a single unit from a semaphore that starts with initialCount units. minimumWait
// is only a lower bound, so a slow machine cannot fail the case by waking late.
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
	// An absolute deadline needs the clock, so the table holds an offset: -50000 becomes a moment
	// 50 ms before the call.
	bigtime_t timeout = (c.flags & B_ABSOLUTE_TIMEOUT) != 0 ? start + c.timeout : c.timeout;
	EXPECT_EQ(acquire_sem_etc(sem, 1, c.flags, timeout), c.expected);
	EXPECT_GE(system_time() - start, c.minimumWait);

	EXPECT_EQ(delete_sem(sem), B_OK);
}

// A relative time-out of zero or less is a mere try and gives B_WOULD_BLOCK, while an absolute
// deadline in the past gives B_TIMED_OUT. With a unit free, both succeed, even when the deadline
// has passed.
INSTANTIATE_TEST_SUITE_P(Semaphore, SemaphoreTimeout,
	testing::Values(TimeoutCase{"RelativeZeroWouldBlock", 0, B_RELATIVE_TIMEOUT, 0, B_WOULD_BLOCK,
						0},
		TimeoutCase{"RelativeNegativeWouldBlock", 0, B_RELATIVE_TIMEOUT, -5, B_WOULD_BLOCK, 0},
		TimeoutCase{"RelativeTimesOut", 0, B_RELATIVE_TIMEOUT, kShortWait, B_TIMED_OUT,
			kShortWait},
		TimeoutCase{"AbsoluteTimesOut", 0, B_ABSOLUTE_TIMEOUT, kShortWait, B_TIMED_OUT,
			kShortWait},
		TimeoutCase{"AbsoluteInThePastTimesOut", 0, B_ABSOLUTE_TIMEOUT, -kShortWait, B_TIMED_OUT,
			0},
		TimeoutCase{"RelativeAvailable", 1, B_RELATIVE_TIMEOUT, 0, B_OK, 0},
		TimeoutCase{"AbsoluteAvailable", 1, B_ABSOLUTE_TIMEOUT, -kShortWait, B_OK, 0},
		TimeoutCase{"NoTimeoutAvailable", 1, 0, 0, B_OK, 0}),
	case_name<TimeoutCase>);

TEST(Semaphore, ReleaseWakesABlockedWaiter)
{
	sem_id sem = create_sem(0, "wake");
	thread_id waiter = StartThread(AcquireOnce, &sem);
	// If the release came before the thread blocked, the acquire would find a free unit and no
	// wake-up would be tested.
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
	// All four must be blocked first. A thread that arrived after the deletion would also get
	// B_BAD_SEM_ID, but without having been woken.
	for (thread_id waiter : waiters)
		ASSERT_TRUE(WaitForState(waiter, B_THREAD_WAITING));

	EXPECT_EQ(delete_sem(sem), B_OK);
	for (thread_id waiter : waiters) {
		EXPECT_EQ(ExitStatus(waiter), B_BAD_SEM_ID);
	}
}

TEST(Semaphore, EveryCallOnADeletedIdFails)
{
	// With three units the acquires would succeed on a live semaphore, so a failure below can only
	// come from the deletion.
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
	// INT32_MAX - 1 plus 2 would overflow the count. The release is refused as a whole: the count
	// read below has not moved, not even by the one unit that would fit.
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
	// No time-out flag is set, so the thread waits until it has all its units or the wait is
	// broken off.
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
	// A negative count shows what the queue still lacks: 1 free unit less the 3 wanted gives -2.
	EXPECT_EQ(count, -2);
	// The one unit that is free belongs to the queue, not to a newcomer.
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);

	// Two more units make three, exactly what the waiter takes, so the count ends at 0.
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
	// Starts at a value other than the expected 0, so a call that wrote nothing would show.
	int32 count = -1;
	EXPECT_EQ(get_sem_count(sem, &count), B_OK);
	// A request left behind in the queue would make this -2, and would also hold back the single
	// unit that is released and acquired next.
	EXPECT_EQ(count, 0);
	EXPECT_EQ(release_sem(sem), B_OK);
	EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
	delete_sem(sem);
}

// value is a plain integer on purpose of the check: only the semaphore keeps two threads from
// updating it at once.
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
		// The read, add and write are separate steps, so two threads in here together could lose
		// an increment and the total would fall below 12000.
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
	// Reading without the lock is fine here because every thread has been collected.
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
		// Even rounds give the threads 100 microseconds to get into the wait; odd rounds delete at
		// once, when some may not have reached the acquire. Both paths must end in B_BAD_SEM_ID.
		if (round % 2 == 0)
			snooze(100);
		ASSERT_EQ(delete_sem(sem), B_OK);
		// The threads read the id through a pointer to this round's sem, so all of them have to
		// end before the round does.
		for (thread_id waiter : waiters) {
			ASSERT_EQ(ExitStatus(waiter), B_BAD_SEM_ID);
		}
	}
}

// One thread in a semaphore's queue, and what it got.
struct QueuedAcquire {
	sem_id sem = -1;
	int32 count = 1;
	// Relative; 0 waits for as long as it takes.
	bigtime_t timeout = 0;
	// Shared by the queue: how many have been served so far.
	std::atomic<int>* served = nullptr;
	// This one's place among those served, -1 while it is not.
	std::atomic<int> place{-1};
	// 1 is neither B_OK nor a negative error, so it marks a wait that has not returned yet.
	std::atomic<status_t> result{1};
};

int32
AcquireInQueue(void* data)
{
	auto* q = static_cast<QueuedAcquire*>(data);
	status_t result = q->timeout > 0
		? acquire_sem_etc(q->sem, q->count, B_RELATIVE_TIMEOUT, q->timeout)
		: acquire_sem_etc(q->sem, q->count, 0, 0);
	// fetch_add gives the count from before the addition, so the first one served gets place 0. A
	// failed wait leaves place at -1.
	if (result == B_OK)
		q->place = q->served->fetch_add(1);
	q->result = result;
	return result;
}

// Polls, for at most five seconds, until the test holds.
template<typename Test>
bool
within_bound(Test test)
{
	for (int attempt = 0; attempt < 5000; attempt++) {
		if (test())
			return true;
		snooze(1000);
	}
	return false;
}

// Starts the waiters one after the other, each once the one before it
// waits, so that the queue holds them in this order.
bool
Queue(QueuedAcquire* waiters, int count, sem_id sem, std::atomic<int>* served, thread_id* threads)
{
	for (int i = 0; i < count; i++) {
		waiters[i].sem = sem;
		waiters[i].served = served;
		threads[i] = StartThread(AcquireInQueue, &waiters[i]);
		if (!WaitForState(threads[i], B_THREAD_WAITING))
			return false;
	}
	return true;
}

TEST(Semaphore, EachReleaseServesTheHeadOfTheQueueAndNoOneElse)
{
	sem_id sem = create_sem(0, "order");
	std::atomic<int> served{0};
	QueuedAcquire waiters[5];
	thread_id threads[5];
	ASSERT_TRUE(Queue(waiters, 5, sem, &served, threads));

	for (int i = 0; i < 5; i++) {
		// Only one unit is out at a time, and the next follows once this one is taken. That makes
		// the order of service visible.
		ASSERT_EQ(release_sem(sem), B_OK);
		ASSERT_TRUE(within_bound([&] { return served == i + 1; })) << "release " << i;
		EXPECT_EQ(waiters[i].place, i) << "release " << i;
		for (int later = i + 1; later < 5; later++)
			EXPECT_EQ(waiters[later].place, -1) << "release " << i << ", waiter " << later;
	}
	for (thread_id thread : threads)
		EXPECT_EQ(ExitStatus(thread), B_OK);
	delete_sem(sem);
}

TEST(Semaphore, AReleaseOfSeveralUnitsServesAsManyWaitersInTurn)
{
	sem_id sem = create_sem(0, "several");
	std::atomic<int> served{0};
	QueuedAcquire waiters[5];
	thread_id threads[5];
	ASSERT_TRUE(Queue(waiters, 5, sem, &served, threads));

	ASSERT_EQ(release_sem_etc(sem, 3, 0), B_OK);
	ASSERT_TRUE(within_bound([&] { return served == 3; }));
	// A pause for a fourth waiter, woken by mistake, to show itself before the count is checked
	// again.
	snooze(20000);
	EXPECT_EQ(served, 3);
	// The first three, in whatever order they got on after their turns.
	for (int i = 0; i < 3; i++)
		EXPECT_NE(waiters[i].place, -1) << "waiter " << i;
	for (int i = 3; i < 5; i++) {
		EXPECT_EQ(waiters[i].place, -1) << "waiter " << i;
		EXPECT_TRUE(WaitForState(threads[i], B_THREAD_WAITING)) << "waiter " << i;
	}

	// Ends the two that still wait; the first three already have their units and keep B_OK.
	EXPECT_EQ(delete_sem(sem), B_OK);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(ExitStatus(threads[i]), i < 3 ? B_OK : B_BAD_SEM_ID) << "waiter " << i;
}

TEST(Semaphore, KillingAWaiterBehindTheHeadEndsItAndKeepsTheQueue)
{
	sem_id sem = create_sem(0, "kill in the middle");
	std::atomic<int> served{0};
	QueuedAcquire waiters[3];
	thread_id threads[3];
	ASSERT_TRUE(Queue(waiters, 3, sem, &served, threads));

	ASSERT_EQ(kill_thread(threads[1]), B_OK);
	// The killed thread's acquire returns and its entry function runs on, which is how the status
	// gets into result.
	ASSERT_TRUE(within_bound([&] { return waiters[1].result == B_INTERRUPTED; }));
	EXPECT_EQ(ExitStatus(threads[1]), B_INTERRUPTED);

	// One unit at a time, so that the order they are served in shows.
	ASSERT_EQ(release_sem(sem), B_OK);
	ASSERT_TRUE(within_bound([&] { return served == 1; }));
	EXPECT_EQ(waiters[0].place, 0);
	// If the killed waiter still had a place in the queue, this unit would go to it and waiters[2]
	// would never be served.
	ASSERT_EQ(release_sem(sem), B_OK);
	ASSERT_TRUE(within_bound([&] { return served == 2; }));
	EXPECT_EQ(waiters[2].place, 1);
	EXPECT_EQ(ExitStatus(threads[0]), B_OK);
	EXPECT_EQ(ExitStatus(threads[2]), B_OK);
	delete_sem(sem);
}

TEST(Semaphore, AHeadThatTimesOutHandsTheFreeUnitsToTheNextWaiter)
{
	sem_id sem = create_sem(0, "head leaves");
	std::atomic<int> served{0};
	QueuedAcquire waiters[2];
	// The head wants two units and gives up after 200 ms; the one behind it wants a single unit
	// and waits without limit.
	waiters[0].count = 2;
	waiters[0].timeout = 200000;
	thread_id threads[2];
	ASSERT_TRUE(Queue(waiters, 2, sem, &served, threads));

	// One unit: not enough for the head, which holds the next one back
	// until its time is up.
	ASSERT_EQ(release_sem(sem), B_OK);
	// 20 ms lies well inside the head's 200 ms, so nobody may have been served yet.
	snooze(20000);
	EXPECT_EQ(served, 0);
	// No second release follows: the unit already free must pass to the next waiter when the head
	// leaves.
	ASSERT_TRUE(within_bound([&] { return served == 1; }));
	EXPECT_EQ(waiters[0].result, B_TIMED_OUT);
	EXPECT_EQ(waiters[1].place, 0);
	EXPECT_EQ(ExitStatus(threads[0]), B_TIMED_OUT);
	EXPECT_EQ(ExitStatus(threads[1]), B_OK);
	delete_sem(sem);
}

} // namespace
