// The looper's lock and queue: recursion, time-outs, refusal while the
// looper quits, a killed waiter, and messages posted from many threads.
#include "Looper.h"
#include "Message.h"
#include "OS.h"
#include "ProcessCounters.h"

#include "Eventually.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr bigtime_t kBound = 5000000;
constexpr uint32 kHold = 0x686f6c64;
constexpr uint32 kData = 0x64617461;

TEST(LooperLockTest, LockIsRecursiveAndBelongsToOneThread)
{
	BLooper looper("lock");
	ASSERT_TRUE(looper.Lock());
	ASSERT_TRUE(looper.Lock());
	EXPECT_TRUE(looper.IsLocked());
	EXPECT_EQ(looper.CountLocks(), 2);
	EXPECT_EQ(looper.LockingThread(), find_thread(nullptr));

	std::thread other([&] {
		EXPECT_FALSE(looper.IsLocked());
		EXPECT_EQ(looper.LockWithTimeout(20000), B_TIMED_OUT);
		// An unlock by a thread that does not hold the lock changes nothing.
		looper.Unlock();
	});
	other.join();
	EXPECT_EQ(looper.CountLocks(), 2);

	looper.Unlock();
	looper.Unlock();
	EXPECT_FALSE(looper.IsLocked());
	std::thread next([&] {
		EXPECT_EQ(looper.LockWithTimeout(kBound), B_OK);
		looper.Unlock();
	});
	next.join();
}

TEST(LooperLockTest, AWaiterGetsTheLockWhenItIsReleased)
{
	BLooper looper("handoff");
	ASSERT_TRUE(looper.Lock());
	std::atomic<int> state{0};
	std::thread waiter([&] {
		state = 1;
		bool locked = looper.Lock();
		state = locked ? 2 : 3;
		if (locked)
			looper.Unlock();
	});
	ASSERT_TRUE(eventually([&] { return state == 1; }));
	snooze(20000);
	EXPECT_EQ(state, 1);
	looper.Unlock();
	EXPECT_TRUE(eventually([&] { return state != 1; }));
	EXPECT_EQ(state, 2);
	waiter.join();
}

// A looper that holds its lock in a handler until the test lets it go on,
// and then quits from its own thread.
class HoldingLooper : public BLooper {
public:
	explicit HoldingLooper(std::atomic<int>* stage)
		: BLooper("holding")
		, fStage(stage)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != kHold)
			return;
		*fStage = 1;
		while (*fStage == 1)
			snooze(1000);
		Quit();
	}

private:
	std::atomic<int>* fStage;
};

TEST(LooperLockTest, AQuittingLooperWakesAndRefusesItsWaiters)
{
	std::atomic<int> stage{0};
	HoldingLooper* looper = new HoldingLooper(&stage);
	looper->Run();
	looper->PostMessage(kHold);
	ASSERT_TRUE(eventually([&] { return stage == 1; }));

	std::atomic<int> lockResult{-1};
	std::atomic<status_t> timedResult{1};
	std::thread waiter([&] { lockResult = looper->Lock() ? 1 : 0; });
	std::thread timedWaiter([&] { timedResult = looper->LockWithTimeout(60 * kBound); });
	snooze(30000);
	EXPECT_EQ(lockResult, -1);
	stage = 2;
	// The looper quits and deletes itself; both waiters come back refused
	// instead of waiting forever, and before the looper's memory goes.
	ASSERT_TRUE(eventually([&] { return lockResult != -1 && timedResult != 1; }));
	EXPECT_EQ(lockResult, 0);
	EXPECT_EQ(timedResult, B_BAD_VALUE);
	waiter.join();
	timedWaiter.join();
}

// A thread that waits for the looper's lock: its kernel id, and 1 once it
// had the lock, 0 once it was refused.
struct KillFixture {
	BLooper* looper;
	std::atomic<pid_t> tid{0};
	std::atomic<int> result{-1};
};

int32
lock_and_record(void* data)
{
	KillFixture* fixture = static_cast<KillFixture*>(data);
	fixture->tid = gettid();
	bool locked = fixture->looper->Lock();
	if (locked)
		fixture->looper->Unlock();
	fixture->result = locked ? 1 : 0;
	return 0;
}

TEST(LooperLockTest, KillingAThreadThatWaitsForTheLockEndsItsWait)
{
	BLooper looper("killed");
	ASSERT_TRUE(looper.Lock());
	KillFixture fixture;
	fixture.looper = &looper;
	thread_id waiter = spawn_thread(&lock_and_record, "lock waiter", B_NORMAL_PRIORITY, &fixture);
	ASSERT_GE(waiter, 0);
	ASSERT_EQ(resume_thread(waiter), B_OK);
	snooze(30000);
	EXPECT_EQ(fixture.result, -1);
	EXPECT_EQ(kill_thread(waiter), B_OK);
	EXPECT_TRUE(eventually([&] { return fixture.result != -1; }));
	EXPECT_EQ(fixture.result, 0);
	// The lock is still the test's, untouched by the killed waiter.
	EXPECT_TRUE(looper.IsLocked());
	EXPECT_EQ(looper.CountLocks(), 1);
	looper.Unlock();
	// The looper must not go while the killed thread may still be inside
	// Lock(); its destructor waits for that.
}

// Records each message's sender and the thread it was handled on.
class RecordingLooper : public BLooper {
public:
	RecordingLooper()
		: BLooper("recording")
	{
	}
	void MessageReceived(BMessage* message) override
	{
		int32 sender = -1, index = -1;
		message->FindInt32("sender", &sender);
		message->FindInt32("index", &index);
		std::lock_guard<std::mutex> locked(mutex);
		received.push_back({sender, index});
		handledElsewhere = handledElsewhere || find_thread(nullptr) != Thread() || !IsLocked();
	}

	std::mutex mutex;
	std::vector<std::pair<int32, int32>> received;
	bool handledElsewhere = false;
};

TEST(LooperLockTest, MessagesFromManyThreadsArriveInEachSendersOrderOnTheLoopersThread)
{
	constexpr int kSenders = 4;
	constexpr int kEach = 200;
	RecordingLooper* looper = new RecordingLooper;
	thread_id thread = looper->Run();
	ASSERT_GE(thread, 0);
	EXPECT_EQ(looper->Thread(), thread);
	thread_info info;
	EXPECT_EQ(get_thread_info(thread, &info), B_OK);

	std::vector<std::thread> senders;
	for (int s = 0; s < kSenders; s++) {
		senders.emplace_back([looper, s] {
			for (int i = 0; i < kEach; i++) {
				BMessage message(kData);
				message.AddInt32("sender", s);
				message.AddInt32("index", i);
				EXPECT_EQ(looper->PostMessage(&message), B_OK);
			}
		});
	}
	for (std::thread& sender : senders)
		sender.join();
	ASSERT_TRUE(eventually([&] {
		std::lock_guard<std::mutex> locked(looper->mutex);
		return looper->received.size() == kSenders * kEach;
	}));
	{
		std::lock_guard<std::mutex> locked(looper->mutex);
		std::vector<int32> next(kSenders, 0);
		for (auto [sender, index] : looper->received) {
			ASSERT_GE(sender, 0);
			EXPECT_EQ(index, next[sender]++);
		}
		EXPECT_FALSE(looper->handledElsewhere);
	}
	// Quit() from another thread returns once the loop has ended.
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

// Every thread holds the lock alone, twice over, while it changes a counter
// that nothing else guards; ThreadSanitizer sees any overlap.
TEST(LooperLockTest, ManyThreadsInTurnHoldTheLockAloneAndRecursively)
{
	constexpr int kThreads = 8;
	constexpr int kRounds = 2000;
	BLooper looper("turns");
	long counter = 0;
	std::atomic<int> wrongHolds{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&] {
			thread_id self = find_thread(nullptr);
			for (int i = 0; i < kRounds; i++) {
				if (!looper.Lock()) {
					wrongHolds++;
					continue;
				}
				looper.Lock();
				if (looper.LockingThread() != self || looper.CountLocks() != 2)
					wrongHolds++;
				counter++;
				looper.Unlock();
				if (looper.CountLocks() != 1)
					wrongHolds++;
				looper.Unlock();
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(counter, (long)kThreads * kRounds);
	EXPECT_EQ(wrongHolds, 0);
	EXPECT_FALSE(looper.IsLocked());
}

// A waiter is woken by the release itself: it does not look at the lock now
// and then while it waits.
TEST(LooperLockTest, AWaiterSleepsThroughUntilTheReleaseWakesIt)
{
	BLooper looper("sleeper");
	ASSERT_TRUE(looper.Lock());
	KillFixture waiter;
	waiter.looper = &looper;
	thread_id thread = spawn_thread(&lock_and_record, "sleeping waiter", B_NORMAL_PRIORITY,
		&waiter);
	ASSERT_GE(thread, 0);
	ASSERT_EQ(resume_thread(thread), B_OK);
	ASSERT_TRUE(eventually([&] {
		thread_info info;
		return get_thread_info(thread, &info) == B_OK && info.state == B_THREAD_WAITING;
	}));
	long before = thread_sleeps(waiter.tid);
	ASSERT_GE(before, 0);
	snooze(300000);
	long after = thread_sleeps(waiter.tid);
	// A wait that looked every 50 ms would have slept six times more.
	EXPECT_LE(after - before, 1);
	EXPECT_EQ(waiter.result, -1);
	looper.Unlock();
	EXPECT_TRUE(eventually([&] { return waiter.result != -1; }));
	EXPECT_EQ(waiter.result, 1);
	status_t exitValue;
	wait_for_thread(thread, &exitValue);
}

struct MixedLocker {
	BLooper* looper;
	bigtime_t timeout;
	std::atomic<int>* done;
};

int32
lock_again_and_again(void* data)
{
	MixedLocker* locker = static_cast<MixedLocker*>(data);
	for (int i = 0; i < 300; i++) {
		status_t status = locker->timeout == B_INFINITE_TIMEOUT
			? (locker->looper->Lock() ? B_OK : B_ERROR)
			: locker->looper->LockWithTimeout(locker->timeout + i % 7 * 10);
		if (status == B_INTERRUPTED || status == B_ERROR)
			return 0;
		if (status == B_OK) {
			snooze(50);
			locker->looper->Unlock();
		}
	}
	(*locker->done)++;
	return 0;
}

// Waiters that give up (time-outs of tens of microseconds) now and then
// take the wake-up that a release sent; they pass it on, so the ones that
// wait for good never stay asleep on a free lock.
TEST(LooperLockTest, WaitersThatGiveUpNeverStrandTheOnesThatWaitForGood)
{
	constexpr int kEach = 4;
	BLooper looper("mixed");
	std::atomic<int> done{0};
	std::vector<MixedLocker> lockers;
	for (int i = 0; i < 2 * kEach; i++)
		lockers.push_back({&looper, i < kEach ? B_INFINITE_TIMEOUT : 20, &done});
	std::vector<thread_id> threads;
	for (MixedLocker& locker : lockers) {
		thread_id thread = spawn_thread(&lock_again_and_again, "mixed locker", B_NORMAL_PRIORITY,
			&locker);
		ASSERT_GE(thread, 0);
		resume_thread(thread);
		threads.push_back(thread);
	}
	EXPECT_TRUE(eventually([&] { return done == 2 * kEach; }, 30000000));
	// Should a waiter hang, the kill ends its wait and the test goes on.
	for (thread_id thread : threads) {
		kill_thread(thread);
		status_t exitValue;
		wait_for_thread(thread, &exitValue);
	}
	EXPECT_FALSE(looper.IsLocked());
}

} // namespace
