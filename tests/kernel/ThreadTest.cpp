// Threads: suspended start, exit status, killing, names and priorities.
#include "CaseName.h"
#include "OS.h"
#include "ThreadWaits.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Exercises the life of a thread: spawned suspended, resumed, blocked, killed and finally
// collected for its exit status. Entry functions report through atomics in a structure on the
// test's stack or through their return value, which the test reads after waiting for the thread.
// The kill tests rest on one rule: a kill makes the blocking calls return B_INTERRUPTED, and the
// entry function then ends by itself. Collecting a thread uses up its id, so any look at its
// record has to come before that.
struct Flag {
	std::atomic<bool> ran{false};
	std::atomic<pid_t> kernelId{-1};
};

int32
SetFlag(void* data)
{
	auto* flag = static_cast<Flag*>(data);
	flag->kernelId = gettid();
	flag->ran = true;
	return 42;
}

TEST(Thread, RunsOnlyAfterResumeAndGivesItsExitStatus)
{
	Flag flag;
	thread_id thread = spawn_thread(SetFlag, "suspended", B_NORMAL_PRIORITY, &flag);
	ASSERT_GT(thread, 0);
	// Gives a thread that started by mistake 20 ms to set the flag.
	snooze(20000);
	EXPECT_FALSE(flag.ran);
	thread_info info;
	ASSERT_EQ(get_thread_info(thread, &info), B_OK);
	EXPECT_EQ(info.state, B_THREAD_SUSPENDED);

	EXPECT_EQ(resume_thread(thread), B_OK);
	EXPECT_EQ(ExitStatus(thread), 42);
	EXPECT_TRUE(flag.ran);
}

TEST(Thread, WaitingForASuspendedThreadResumesIt)
{
	Flag flag;
	thread_id thread = spawn_thread(SetFlag, "never resumed", B_NORMAL_PRIORITY, &flag);
	// There is no resume_thread before this: the wait itself has to start the thread, or it would
	// never end.
	EXPECT_EQ(ExitStatus(thread), 42);
	EXPECT_TRUE(flag.ran);
}

TEST(Thread, AThreadThatEndedKeepsItsStatusUntilCollected)
{
	Flag flag;
	thread_id thread = StartThread(SetFlag, &flag);
	while (!flag.ran)
		snooze(1000);
	// ran is set just before the entry returns, so this pause lets the thread finish. The calls
	// below are meant to meet an ended thread, not one on its way out.
	snooze(10000);

	EXPECT_EQ(resume_thread(thread), B_BAD_THREAD_ID);
	EXPECT_EQ(kill_thread(thread), B_BAD_THREAD_ID);
	EXPECT_EQ(ExitStatus(thread), 42);
	// The wait above collected the status and used up the id, so a second wait finds nothing.
	EXPECT_EQ(wait_for_thread(thread, nullptr), B_BAD_THREAD_ID);
}

int32
ExitEarly(void*)
{
	// Ends the thread here; had it returned, the exit status would be 0 instead of -7.
	exit_thread(-7);
	return 0;
}

TEST(Thread, ExitThreadGivesItsStatus)
{
	thread_id thread = StartThread(ExitEarly, nullptr);
	EXPECT_EQ(ExitStatus(thread), -7);
}

TEST(Thread, ResumingARunningThreadIsABadState)
{
	thread_id self = find_thread(nullptr);
	EXPECT_EQ(resume_thread(self), B_BAD_THREAD_STATE);
	// A thread waiting for its own end would wait forever, so the call is refused.
	EXPECT_EQ(wait_for_thread(self, nullptr), B_DONT_DO_THAT);
}

TEST(Thread, UnknownIdsAreRefused)
{
	thread_info info;
	for (thread_id id : {0, -3, INT32_MAX}) {
		EXPECT_EQ(resume_thread(id), B_BAD_THREAD_ID);
		EXPECT_EQ(wait_for_thread(id, nullptr), B_BAD_THREAD_ID);
		EXPECT_EQ(kill_thread(id), B_BAD_THREAD_ID);
		EXPECT_EQ(get_thread_info(id, &info), B_BAD_THREAD_ID);
		EXPECT_EQ(set_thread_priority(id, B_LOW_PRIORITY), B_BAD_THREAD_ID);
		// This query has no error status to give, so an unknown id simply counts as not killed.
		EXPECT_FALSE(thread_was_killed(id));
	}
	EXPECT_EQ(spawn_thread(nullptr, "no entry", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
	EXPECT_EQ(spawn_thread(SetFlag, "too urgent", 121, nullptr), B_BAD_VALUE);
}

// What a thread blocks in before it is killed; the entry returns the
// status of the blocking call.
struct BlockingCase {
	const char* name;
	thread_state state;
	int32 (*entry)(void* sem);
};

class KilledWhileBlocked : public testing::TestWithParam<BlockingCase> {};

TEST_P(KilledWhileBlocked, ReturnsInterruptedAndEnds)
{
	const BlockingCase& c = GetParam();
	sem_id sem = create_sem(0, "never released");
	thread_id thread = StartThread(c.entry, &sem);
	// The kill should land inside the blocking call, so the test first waits for the state that
	// this call puts the thread in.
	ASSERT_TRUE(WaitForState(thread, c.state));

	EXPECT_EQ(kill_thread(thread), B_OK);
	EXPECT_TRUE(thread_was_killed(thread));
	// The entry returns what its blocking call returned, so the exit status shows that the call
	// was interrupted.
	EXPECT_EQ(ExitStatus(thread), B_INTERRUPTED);
	delete_sem(sem);
}

int32
BlockInTimedAcquire(void* sem)
{
	// 60000000 microseconds are one minute, so an early return comes from the kill and not from
	// the time-out.
	return acquire_sem_etc(*static_cast<sem_id*>(sem), 1, B_RELATIVE_TIMEOUT, 60000000);
}

int32
BlockInSnooze(void*)
{
	return snooze(60000000);
}

int32
BlockInSnoozeUntil(void*)
{
	return snooze_until(system_time() + 60000000, B_SYSTEM_TIMEBASE);
}

int32
BlockInWaitForThread(void*)
{
	thread_id other = spawn_thread(BlockInSnooze, "never started", B_NORMAL_PRIORITY, nullptr);
	// Resumed by the wait, the other thread sleeps for a minute.
	status_t result = wait_for_thread(other, nullptr);
	// The interrupted wait leaves the other thread asleep, and it would stay so for the rest of
	// its minute.
	kill_thread(other);
	return result;
}

INSTANTIATE_TEST_SUITE_P(Thread, KilledWhileBlocked,
	testing::Values(BlockingCase{"AcquireSem", B_THREAD_WAITING, AcquireOnce},
		BlockingCase{"AcquireSemEtc", B_THREAD_WAITING, BlockInTimedAcquire},
		BlockingCase{"Snooze", B_THREAD_ASLEEP, BlockInSnooze},
		BlockingCase{"SnoozeUntil", B_THREAD_ASLEEP, BlockInSnoozeUntil},
		BlockingCase{"WaitForThread", B_THREAD_WAITING, BlockInWaitForThread}),
	case_name<BlockingCase>);

// running and killed form a handshake that places both blocking calls after the kill. The two
// statuses are not atomic and may be read only once the thread has been collected.
struct AfterKill {
	sem_id freeSem;
	std::atomic<bool> running{false};
	std::atomic<bool> killed{false};
	status_t acquired = B_OK;
	status_t snoozed = B_OK;
};

int32
BlockAfterKill(void* data)
{
	auto* after = static_cast<AfterKill*>(data);
	after->running = true;
	// Spins on sched_yield because a kit wait would itself be interrupted by the kill, ahead of
	// the calls under test.
	while (!after->killed)
		sched_yield();
	after->acquired = acquire_sem(after->freeSem);
	after->snoozed = snooze(0);
	return B_OK;
}

TEST(Thread, AKilledThreadGetsNoMoreWaitsEvenWhenFree)
{
	AfterKill after;
	after.freeSem = create_sem(5, "free");
	thread_id thread = StartThread(BlockAfterKill, &after);
	while (!after.running)
		sched_yield();
	EXPECT_EQ(kill_thread(thread), B_OK);
	after.killed = true;
	EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
	EXPECT_EQ(after.acquired, B_INTERRUPTED);
	EXPECT_EQ(after.snoozed, B_INTERRUPTED);
	int32 count = 0;
	EXPECT_EQ(get_sem_count(after.freeSem, &count), B_OK);
	// The semaphore had units to give, but the interrupted acquire took none of them.
	EXPECT_EQ(count, 5);
	delete_sem(after.freeSem);
}

TEST(Thread, KilledBeforeResumeItNeverRuns)
{
	Flag flag;
	thread_id thread = spawn_thread(SetFlag, "killed early", B_NORMAL_PRIORITY, &flag);
	EXPECT_EQ(kill_thread(thread), B_OK);
	// The status comes from the kill alone: the entry would have returned 42, and it never ran.
	EXPECT_EQ(ExitStatus(thread), B_INTERRUPTED);
	EXPECT_FALSE(flag.ran);
}

int32
KillItself(void* data)
{
	kill_thread(find_thread(nullptr));
	// Reached only if killing the calling thread returned; the test expects the flag to stay
	// false.
	static_cast<Flag*>(data)->ran = true;
	return B_OK;
}

TEST(Thread, KillingItselfEndsTheThreadAtOnce)
{
	Flag flag;
	thread_id thread = StartThread(KillItself, &flag);
	EXPECT_EQ(ExitStatus(thread), B_INTERRUPTED);
	EXPECT_FALSE(flag.ran);
}

int32
AcquireUntilInterrupted(void* sem)
{
	status_t result;
	while ((result = acquire_sem(*static_cast<sem_id*>(sem))) == B_OK) {
	}
	return result;
}

TEST(Thread, AKillAtAnyMomentIsNeverLost)
{
	// Kills land before, during and after the thread's first wait; each
	// must end it. A lost wake-up would hang here (the suite's time-out
	// bounds that).
	sem_id sem = create_sem(0, "kill race");
	for (int round = 0; round < 300; round++) {
		thread_id thread = StartThread(AcquireUntilInterrupted, &sem);
		// The rounds take turns: 0, 3, 6 kill at once, 1, 4, 7 after a yield, and 2, 5, 8 after 50
		// microseconds, which moves the kill across the start of the wait.
		if (round % 3 == 1)
			sched_yield();
		else if (round % 3 == 2)
			snooze(50);
		ASSERT_EQ(kill_thread(thread), B_OK);
		ASSERT_EQ(ExitStatus(thread), B_INTERRUPTED);
	}
	delete_sem(sem);
}

TEST(Thread, NamesFindThreadsAndCanChange)
{
	sem_id sem = create_sem(0, "hold");
	thread_id thread = spawn_thread(AcquireOnce, "finder", B_NORMAL_PRIORITY, &sem);
	// The thread is still suspended here; a name can be found as soon as the thread is spawned.
	EXPECT_EQ(find_thread("finder"), thread);
	EXPECT_EQ(find_thread("no such thread"), B_NAME_NOT_FOUND);

	EXPECT_EQ(rename_thread(thread, "renamed"), B_OK);
	EXPECT_EQ(find_thread("renamed"), thread);
	EXPECT_EQ(find_thread("finder"), B_NAME_NOT_FOUND);
	thread_info info;
	ASSERT_EQ(get_thread_info(thread, &info), B_OK);
	EXPECT_STREQ(info.name, "renamed");
	EXPECT_EQ(info.team, getpid());
	EXPECT_EQ(info.thread, thread);

	// Names longer than the record holds are cut, not refused.
	std::string longName(100, 'x');
	EXPECT_EQ(rename_thread(thread, longName.c_str()), B_OK);
	ASSERT_EQ(get_thread_info(thread, &info), B_OK);
	// The last byte of the record holds the terminating null, so one character less than
	// B_OS_NAME_LENGTH remains.
	EXPECT_EQ(std::string(info.name), longName.substr(0, B_OS_NAME_LENGTH - 1));

	// Puts a unit in place before the thread has started. The wait below resumes it, and its
	// acquire then succeeds.
	release_sem(sem);
	EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
	delete_sem(sem);
}

TEST(Thread, ThreadsTheKitDidNotMakeGetTheirOwnIds)
{
	thread_id self = find_thread(nullptr);
	EXPECT_GT(self, 0);
	// The first call gave this thread an id; later calls must find that one and not make another.
	EXPECT_EQ(find_thread(nullptr), self);

	thread_id foreign = -1;
	std::thread other([&] { foreign = find_thread(nullptr); });
	other.join();
	EXPECT_GT(foreign, 0);
	EXPECT_NE(foreign, self);

	thread_info info;
	ASSERT_EQ(get_thread_info(self, &info), B_OK);
	EXPECT_EQ(info.team, getpid());
	EXPECT_EQ(info.state, B_THREAD_RUNNING);
}

TEST(Thread, PriorityIsRecordedAndAppliedAsNice)
{
	sem_id sem = create_sem(0, "hold");
	Flag flag;
	auto entry = [](void* data) -> int32 {
		auto* pair = static_cast<std::pair<Flag*, sem_id>*>(data);
		pair->first->kernelId = gettid();
		return acquire_sem(pair->second);
	};
	std::pair<Flag*, sem_id> data{&flag, sem};
	thread_id thread = StartThread(entry, &data);
	// A thread blocked in the acquire has already stored its kernelId, which getpriority needs
	// below.
	ASSERT_TRUE(WaitForState(thread, B_THREAD_WAITING));

	// The return value is the priority from before the change, here the one the thread was started
	// with.
	EXPECT_EQ(set_thread_priority(thread, B_LOW_PRIORITY), B_NORMAL_PRIORITY);
	thread_info info;
	ASSERT_EQ(get_thread_info(thread, &info), B_OK);
	EXPECT_EQ(info.priority, B_LOW_PRIORITY);
	// Lowering a priority is always allowed, so it must show.
	errno = 0;
	// -1 is a legal nice value as well as getpriority's error result, so errno is cleared before
	// the call and checked after it.
	EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(flag.kernelId.load())), 5);
	EXPECT_EQ(errno, 0);

	// Raising may not be allowed to the process; it is recorded anyway.
	EXPECT_EQ(set_thread_priority(thread, B_URGENT_DISPLAY_PRIORITY), B_LOW_PRIORITY);
	ASSERT_EQ(get_thread_info(thread, &info), B_OK);
	EXPECT_EQ(info.priority, B_URGENT_DISPLAY_PRIORITY);
	EXPECT_EQ(set_thread_priority(thread, -1), B_BAD_VALUE);
	EXPECT_EQ(set_thread_priority(thread, 121), B_BAD_VALUE);

	release_sem(sem);
	EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
	delete_sem(sem);
}

TEST(Thread, SnoozeSleepsAtLeastItsTime)
{
	bigtime_t start = system_time();
	EXPECT_EQ(snooze(20000), B_OK);
	EXPECT_GE(system_time() - start, 20000);
	// Zero and negative times are no error: there is nothing to sleep for.
	EXPECT_EQ(snooze(0), B_OK);
	EXPECT_EQ(snooze(-5), B_OK);
}

TEST(Thread, SnoozeUntilWakesNoEarlierThanItsTimeAndAtOnceForAPastOne)
{
	bigtime_t until = system_time() + 20000;
	EXPECT_EQ(snooze_until(until, B_SYSTEM_TIMEBASE), B_OK);
	EXPECT_GE(system_time(), until);
	// The deadline lies 980 ms before the start of the first sleep, so the call has nothing to
	// wait for.
	EXPECT_EQ(snooze_until(until - 1000000, B_SYSTEM_TIMEBASE), B_OK);
	EXPECT_EQ(snooze_until(0, B_SYSTEM_TIMEBASE), B_OK);
	// The time is already past, yet an unknown time base is still refused and not taken for a
	// finished sleep.
	EXPECT_EQ(snooze_until(until, B_SYSTEM_TIMEBASE + 1), B_BAD_VALUE);
}

} // namespace
