// Transactions within one process and against other processes: re-entry,
// the file lock held from begin to end, and waiting with back-off.
#include "PrefsTest.h"
#include "ChildProcess.h"

#include <Message.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// Gives each test an open handle and one reference to the user set "set". A test that takes
// further references must drop them itself, as TearDown disposes of one only.
class TransactionTest : public PrefsTest {
protected:
	void SetUp() override
	{
		ASSERT_EQ(PREFInit("app", &fHandle), B_OK);
		ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &fSet), B_OK);
	}

	void TearDown() override
	{
		// TearDown runs even when an assertion in SetUp failed, and then the set may never have
		// been loaded.
		if (fSet != nullptr) {
			EXPECT_EQ(PREFDisposeSet(&fSet), B_OK);
		}
		EXPECT_EQ(PREFShutdown(fHandle), B_OK);
		PrefsTest::TearDown();
	}

	std::string SetPath() const { return fConfig.SetPath("app", "set"); }

	// Whether another process finds the set file locked.
	bool LockedForOthers() const
	{
		// The worker tries the lock through a descriptor of its own and exits with 3 when it is
		// taken, 0 when it is free. Any other code, such as 2 for a file it can't open, fails the
		// test here instead of passing as "not locked".
		ChildProcess probe(Worker({"probe", SetPath()}));
		EXPECT_TRUE(probe.Start());
		int code = probe.Wait(10000).exitCode;
		EXPECT_TRUE(code == 0 || code == 3) << "probe exit " << code;
		return code == 3;
	}

	_PREFHandle* fHandle = nullptr;
	_PREFSet* fSet = nullptr;
};

using TransactionThreaded = TransactionTest;

TEST_F(TransactionTest, NullVariableAndNullTransactionAreRefused)
{
	EXPECT_EQ(PREFBeginTransaction(fSet, nullptr), B_BAD_VALUE);
	EXPECT_EQ(PREFEndTransaction(nullptr), B_BAD_VALUE);
}

TEST_F(TransactionTest, BeginCreatesAMissingFile)
{
	// That unlink succeeds shows that the load in SetUp had already put a file on disk.
	ASSERT_EQ(unlink(SetPath().c_str()), 0);
	_PREFTransaction* transaction = nullptr;
	ASSERT_EQ(PREFBeginTransaction(fSet, &transaction), B_OK);
	EXPECT_TRUE(Exists(SetPath()));
	EXPECT_EQ(ReadFile(SetPath()), "");
	EXPECT_EQ(PREFEndTransaction(transaction), B_OK);
}

TEST_F(TransactionTest, BeginOnADirectoryGivesWhatOpenSaid)
{
	ASSERT_EQ(unlink(SetPath().c_str()), 0);
	ASSERT_EQ(mkdir(SetPath().c_str(), 0777), 0);
	// Starts as a non-null dummy, so that finding null afterwards proves that the failing call
	// wrote to the variable.
	_PREFTransaction* transaction = reinterpret_cast<_PREFTransaction*>(0x1);
	EXPECT_EQ(PREFBeginTransaction(fSet, &transaction), B_IS_A_DIRECTORY);
	EXPECT_EQ(transaction, nullptr);
	EXPECT_EQ(fSet->fTransaction, nullptr);
	EXPECT_EQ(PREFSaveSet(fSet), B_IS_A_DIRECTORY);
	// Clears the path before TearDown, whose dispose of the set must succeed.
	rmdir(SetPath().c_str());
}

TEST_F(TransactionTest, BackOffLiesBetweenTenAndSeventyFiveMilliseconds)
{
	// Times are in microseconds. Many samples are taken because a value outside the bounds could
	// be rare.
	for (int i = 0; i < 10000; i++) {
		bigtime_t backOff = _PREFBackOffTime();
		ASSERT_GE(backOff, 10000);
		ASSERT_LE(backOff, 75534);
	}
}

TEST(TransactionWithoutStore, CallsGiveNotInitialized)
{
	// No fixture is used, so this test opens no handle; the set is a zeroed record on the stack.
	_PREFSet set = {};
	_PREFTransaction* transaction = reinterpret_cast<_PREFTransaction*>(0x1);
	EXPECT_EQ(PREFBeginTransaction(&set, &transaction), PREF_NOT_INITIALIZED);
	EXPECT_EQ(transaction, nullptr);
	_PREFTransaction open = {};
	// No file stands behind this record. With a count of 1 the call would be the last end, so the
	// unchanged count below shows that the refusal comes before any counting down.
	open.fFd = -1;
	open.fRefCount = 1;
	open.fSet = &set;
	EXPECT_EQ(PREFEndTransaction(&open), PREF_NOT_INITIALIZED);
	EXPECT_EQ(open.fRefCount, 1);
}

TEST_F(TransactionThreaded, ReentryCountsAndOnlyTheLastEndUnlocks)
{
	_PREFTransaction* transaction = nullptr;
	ASSERT_EQ(PREFBeginTransaction(fSet, &transaction), B_OK);
	// Kept apart because the second begin writes to the same variable; equal pointers show that it
	// joined the open transaction.
	_PREFTransaction* first = transaction;
	ASSERT_EQ(PREFBeginTransaction(fSet, &transaction), B_OK);
	EXPECT_EQ(transaction, first);
	EXPECT_EQ(fSet->fTransaction, first);
	EXPECT_EQ(first->fRefCount, 2);
	EXPECT_TRUE(LockedForOthers());

	EXPECT_EQ(PREFEndTransaction(transaction), B_OK);
	EXPECT_EQ(first->fRefCount, 1);
	EXPECT_TRUE(LockedForOthers());

	// The count goes from 1 to 0 here. From now on only the set is examined, since the
	// transaction's record may be gone.
	EXPECT_EQ(PREFEndTransaction(transaction), B_OK);
	EXPECT_EQ(fSet->fTransaction, nullptr);
	EXPECT_FALSE(LockedForOthers());
}

TEST_F(TransactionThreaded, SaveInsideAClientTransactionKeepsTheFileLockedToTheEnd)
{
	_PREFTransaction* transaction = nullptr;
	ASSERT_EQ(PREFBeginTransaction(fSet, &transaction), B_OK);
	int32 value = 1;
	ASSERT_EQ(PREFSetData(fSet, "value", &value, sizeof(value), B_INT32_TYPE), B_OK);
	ASSERT_EQ(PREFSaveSet(fSet), B_OK);
	ASSERT_EQ(PREFReloadSet(fSet), B_OK);
	// Whatever save and reload did with the transaction must balance: the same one is still open,
	// with the client's single reference.
	EXPECT_EQ(fSet->fTransaction, transaction);
	EXPECT_EQ(transaction->fRefCount, 1);
	EXPECT_TRUE(LockedForOthers());

	EXPECT_EQ(PREFEndTransaction(transaction), B_OK);
	EXPECT_FALSE(LockedForOthers());
}

TEST_F(TransactionThreaded, FreshBeginWaitsForAnotherThreadsTransaction)
{
	_PREFTransaction* held = nullptr;
	ASSERT_EQ(PREFBeginTransaction(fSet, &held), B_OK);
	std::atomic<bool> ended{false};
	std::atomic<bool> gotItEarly{false};
	std::thread other([&] {
		_PREFTransaction* mine = nullptr;
		EXPECT_EQ(PREFBeginTransaction(fSet, &mine), B_OK);
		// Read right after the begin returns: if the flag is still false, the lock was granted
		// while the main thread held its transaction.
		gotItEarly = !ended;
		EXPECT_NE(mine, nullptr);
		EXPECT_EQ(PREFEndTransaction(mine), B_OK);
	});
	usleep(200000);
	// Must be set before the end. The other way round, the other thread could rightly get the lock
	// between the two steps and still be counted as early.
	ended = true;
	EXPECT_EQ(PREFEndTransaction(held), B_OK);
	other.join();
	EXPECT_FALSE(gotItEarly);
}

TEST_F(TransactionThreaded, AnotherProcessesTransactionMakesBeginBackOffUntilItEnds)
{
	// The worker holds its transaction for 400 ms. Reading its "locked" line first makes sure that
	// the begin below meets a lock already held.
	ChildProcess holder(Worker({"hold", "app", "set", "400"}));
	ASSERT_TRUE(holder.Start());
	std::string line;
	ASSERT_TRUE(holder.ReadLine(&line, 20000));
	ASSERT_EQ(line.rfind("locked ", 0), 0u) << line;

	int64_t start = system_time();
	_PREFTransaction* transaction = nullptr;
	ASSERT_EQ(PREFBeginTransaction(fSet, &transaction), B_OK);
	int64_t got = system_time();
	EXPECT_EQ(PREFEndTransaction(transaction), B_OK);

	ASSERT_TRUE(holder.ReadLine(&line, 20000));
	ASSERT_EQ(line.rfind("released ", 0), 0u) << line;
	// "released " is nine characters long, so the rest is the time stamp: "released 1234567" gives
	// 1234567.
	int64_t released = std::stoll(line.substr(9));
	EXPECT_EQ(holder.Wait(20000).exitCode, 0);

	// The worker prints its stamp just before it ends the transaction, so a begin that waited
	// can't have returned earlier.
	EXPECT_GE(got, released) << "the begin did not wait";
	// Half of the 400 ms hold is allowed for the delay between the worker's "locked" line and the
	// start of the measurement.
	EXPECT_GT(got - start, 200000);
	// One back-off is at most 75,534 us; the rest is slack for a busy machine.
	EXPECT_LT(got - released, 75534 + 200000);
}

TEST_F(TransactionThreaded, LoadOfANewSetWaitsForAnotherProcessToo)
{
	ChildProcess holder(Worker({"hold", "app", "other", "300"}));
	ASSERT_TRUE(holder.Start());
	std::string line;
	ASSERT_TRUE(holder.ReadLine(&line, 20000));
	ASSERT_EQ(line.rfind("locked ", 0), 0u) << line;

	_PREFSet* other = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "other", true, &other), B_OK);
	int64_t got = system_time();
	// The line may have been in the pipe for a while; the comparison uses the time stamp in it,
	// not the moment of reading.
	ASSERT_TRUE(holder.ReadLine(&line, 20000));
	EXPECT_GE(got, std::stoll(line.substr(9)));
	EXPECT_EQ(holder.Wait(20000).exitCode, 0);
	EXPECT_EQ(PREFDisposeSet(&other), B_OK);
}

// While another process holds the file, a save (store lock held) and a
// dispose (file lock first) of the same set start in two threads; whichever
// gets the file first, both finish.
TEST_F(TransactionThreaded, SaveAndDisposeOfOneSetInTwoThreadsBothFinish)
{
	for (int round = 0; round < 5; round++) {
		SCOPED_TRACE(round);
		_PREFSet* second = nullptr;
		// Loading the same set again gives the same record with one more reference. The dispose
		// below takes that one back, so fSet stays valid for the saver and for the next round.
		ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &second), B_OK);
		ChildProcess holder(Worker({"hold", "app", "set", "150"}));
		ASSERT_TRUE(holder.Start());
		std::string line;
		ASSERT_TRUE(holder.ReadLine(&line, 20000));

		std::atomic<int> finished{0};
		std::thread saver([&] {
			EXPECT_EQ(PREFSaveSet(fSet), B_OK);
			finished++;
		});
		std::thread disposer([&] {
			EXPECT_EQ(PREFDisposeSet(&second), B_OK);
			finished++;
		});
		// Polls for about ten seconds, far beyond the 150 ms hold, because a join on deadlocked
		// threads would never return.
		for (int i = 0; i < 1000 && finished < 2; i++)
			usleep(10000);
		EXPECT_EQ(finished, 2) << "save and dispose wait on each other";
		// Leaving normally is no way out either: destroying a std::thread that was not joined
		// calls std::terminate.
		if (finished < 2) {
			// Nothing sound is left to do in this process.
			_exit(1);
		}
		saver.join();
		disposer.join();
		// Dispose leaves the caller's pointer alone while other references remain.
		EXPECT_EQ(second, fSet);
		EXPECT_EQ(fSet->fRefCount, 1);
		EXPECT_EQ(holder.Wait(20000).exitCode, 0);
	}
}

} // namespace
