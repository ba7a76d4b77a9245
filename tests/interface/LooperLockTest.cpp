// The looper's lock and queue: recursion, time-outs, refusal while the
// looper quits, a killed waiter, and messages posted from many threads.
#include "Looper.h"
#include "Message.h"
#include "OS.h"

#include "Eventually.h"

#include <gtest/gtest.h>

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
	explicit HoldingLooper(std::atomic<int>* stage) : BLooper("holding"), fStage(stage) {}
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

struct KillFixture {
	BLooper* looper;
	std::atomic<int> result{-1};
};

int32
lock_and_record(void* data)
{
	KillFixture* fixture = static_cast<KillFixture*>(data);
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
	RecordingLooper() : BLooper("recording") {}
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

} // namespace
