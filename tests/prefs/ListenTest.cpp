// Change listeners: their callbacks, their replacement and their end.
#include "ChildProcess.h"
#include "Eventually.h"
#include "TemporaryHome.h"

#include "OS.h"
#include "libprefs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

const char kApp[] = "x-vnd.test-Listen";
const char kSet[] = "watched";
const bigtime_t kInterval = 200000;

void
Pause(bigtime_t microseconds)
{
	std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// Gives the file a modification time some seconds away from now, so that
// every later change of it is one the listener can see.
void
SetModificationTime(const std::string& path, time_t offset)
{
	struct timespec times[2];
	times[0].tv_sec = times[1].tv_sec = time(nullptr) + offset;
	times[0].tv_nsec = times[1].tv_nsec = 0;
	ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// What the callbacks saw: the data pointer of every call, in order.
class Calls {
public:
	void Add(void* data)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fCalls.push_back(data);
		fChanged.notify_all();
	}

	bool WaitFor(size_t count, int timeoutMs)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
			[&] { return fCalls.size() >= count; });
	}

	std::vector<void*> Seen()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fCalls;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<void*> fCalls;
};

Calls* sCalls = nullptr;

void
Record(_PREFSet*, void* data)
{
	sCalls->Add(data);
}

class ListenTest : public testing::Test {
protected:
	void SetUp() override
	{
		fOldInterval = __atomic_load_n(&POLL_INTERVAL, __ATOMIC_RELAXED);
		__atomic_store_n(&POLL_INTERVAL, kInterval, __ATOMIC_RELAXED);
		sCalls = &fCalls;
		ASSERT_EQ(PREFInit(kApp, &fHandle), B_OK);
		ASSERT_EQ(PREFLoadSet(fHandle, kSet, true, &fSet), B_OK);
		fPath = fSettings.SetPath(kApp, kSet);
		SetModificationTime(fPath, -1000);
	}

	void TearDown() override
	{
		if (fSet != nullptr)
			PREFDisposeSet(&fSet);
		if (fHandle != nullptr)
			PREFShutdown(fHandle);
		sCalls = nullptr;
		__atomic_store_n(&POLL_INTERVAL, fOldInterval, __ATOMIC_RELAXED);
	}

	// Starts a listener and gives its thread the time to take its first
	// look at the file.
	void Listen(_PREFListenCallback callback, void* data)
	{
		ASSERT_EQ(PREFListen(fSet, callback, data), B_OK);
		Pause(kInterval);
	}

	// No callback may come in the next few looks.
	void ExpectQuiet(size_t calls)
	{
		Pause(4 * kInterval);
		EXPECT_EQ(fCalls.Seen().size(), calls);
	}

	TemporaryHome fSettings;
	Calls fCalls;
	_PREFHandle* fHandle = nullptr;
	_PREFSet* fSet = nullptr;
	std::string fPath;
	bigtime_t fOldInterval = 0;
	int fData = 0;
	int fOtherData = 0;
};

TEST_F(ListenTest, ReportsASaveByAnotherProcessAtTheNextLook)
{
	Listen(Record, &fData);
	ChildResult saved = ChildProcess::Run({PREFS_SAVE_DRIVER, kApp, kSet, "answer", "42"});
	ASSERT_EQ(saved.exitCode, 0) << saved.err;

	// One look, and slack for a slow machine.
	ASSERT_TRUE(fCalls.WaitFor(1, kInterval / 1000 + 3000));
	EXPECT_EQ(fCalls.Seen()[0], &fData);
	ExpectQuiet(1);

	// The callback may read the change back.
	ASSERT_EQ(PREFReloadSet(fSet), B_OK);
	const void* data = nullptr;
	ssize_t size = 0;
	type_code type = 0;
	ASSERT_EQ(PREFGetData(fSet, "answer", &data, &size, &type), B_OK);
	EXPECT_EQ(*static_cast<const int32*>(data), 42);
}

TEST_F(ListenTest, ReportsSavesOfItsOwnProcess)
{
	Listen(Record, &fData);
	ASSERT_EQ(PREFSaveSet(fSet), B_OK);
	EXPECT_TRUE(fCalls.WaitFor(1, 5000));
}

TEST_F(ListenTest, ReportsAChangeMadeRightAfterListenReturns)
{
	ASSERT_EQ(PREFListen(fSet, Record, &fData), B_OK);
	SetModificationTime(fPath, -900);
	EXPECT_TRUE(fCalls.WaitFor(1, 5000));
}

// Two saves by another process, the second right after the listener told
// the first: both in one second, most of the time.
TEST_F(ListenTest, ReportsEveryOneOfQuickSavesByAnotherProcess)
{
	Listen(Record, &fData);
	for (int save = 1; save <= 3; save++) {
		SCOPED_TRACE(save);
		ChildResult saved = ChildProcess::Run({PREFS_SAVE_DRIVER, kApp, kSet, "answer",
			std::to_string(save)});
		ASSERT_EQ(saved.exitCode, 0) << saved.err;
		ASSERT_TRUE(fCalls.WaitFor(save, kInterval / 1000 + 3000));
	}
}

// Changes in the same second, or that keep the modification time, are
// changes all the same.
TEST_F(ListenTest, ComparesTheTimeToTheNanosecondAndTheFilesIdentity)
{
	struct stat before;
	ASSERT_EQ(stat(fPath.c_str(), &before), 0);
	Listen(Record, &fData);

	// The same second as the first look, 100 ns later.
	struct timespec times[2] = {before.st_mtim, before.st_mtim};
	times[0].tv_nsec = times[1].tv_nsec = before.st_mtim.tv_nsec + 100;
	ASSERT_EQ(utimensat(AT_FDCWD, fPath.c_str(), times, 0), 0);
	ASSERT_TRUE(fCalls.WaitFor(1, 5000));

	// Another file in its place, with the very same times.
	std::string other = fPath + ".other";
	int fd = open(other.c_str(), O_WRONLY | O_CREAT, 0666);
	ASSERT_GE(fd, 0);
	close(fd);
	ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
	ASSERT_EQ(rename(other.c_str(), fPath.c_str()), 0);
	EXPECT_TRUE(fCalls.WaitFor(2, 5000)) << "a file made again went unnoticed";
}

TEST_F(ListenTest, SecondListenReplacesTheCallbackAndItsData)
{
	ASSERT_EQ(PREFListen(fSet, Record, &fData), B_OK);
	Listen(Record, &fOtherData);
	SetModificationTime(fPath, 0);
	ASSERT_TRUE(fCalls.WaitFor(1, 5000));
	ExpectQuiet(1);
	EXPECT_EQ(fCalls.Seen(), std::vector<void*>{&fOtherData});
}

TEST_F(ListenTest, NullArgumentsLeaveTheListenerRunning)
{
	Listen(Record, &fData);
	EXPECT_EQ(PREFListen(nullptr, Record, &fOtherData), B_BAD_VALUE);
	EXPECT_EQ(PREFListen(fSet, nullptr, &fOtherData), B_BAD_VALUE);
	SetModificationTime(fPath, 0);
	ASSERT_TRUE(fCalls.WaitFor(1, 5000));
	EXPECT_EQ(fCalls.Seen()[0], &fData);
}

TEST_F(ListenTest, DeletingTheFileEndsTheListenerWithoutACallback)
{
	Listen(Record, &fData);
	thread_id listener = find_thread("pref listen func");
	ASSERT_GE(listener, 0);
	ASSERT_EQ(unlink(fPath.c_str()), 0);
	// The listener ends at its next look, which a busy machine may put off
	// for longer than an interval; a file made again before that look would
	// be a change to it.
	thread_info threadInfo;
	ASSERT_TRUE(eventually([&] { return get_thread_info(listener, &threadInfo) != B_OK; },
		10000000));
	struct stat info;
	EXPECT_NE(stat(fPath.c_str(), &info), 0) << "the listener made the file again";
	// A listener still running would report the new file.
	int fd = open(fPath.c_str(), O_WRONLY | O_CREAT, 0666);
	ASSERT_GE(fd, 0);
	close(fd);
	SetModificationTime(fPath, 0);
	ExpectQuiet(0);
}

TEST_F(ListenTest, ListenOnAMissingFileIsRefusedAndCreatesNothing)
{
	ASSERT_EQ(unlink(fPath.c_str()), 0);
	EXPECT_EQ(PREFListen(fSet, Record, &fData), B_ENTRY_NOT_FOUND);
	struct stat info;
	EXPECT_NE(stat(fPath.c_str(), &info), 0);
	ASSERT_EQ(PREFDisposeSet(&fSet), B_OK);
	EXPECT_NE(stat(fPath.c_str(), &info), 0) << "the release made the file again";
}

TEST_F(ListenTest, DisposingTheSetStopsItsListener)
{
	Listen(Record, &fData);
	ASSERT_EQ(PREFDisposeSet(&fSet), B_OK);
	EXPECT_EQ(fSet, nullptr);
	SetModificationTime(fPath, 0);
	ExpectQuiet(0);
}

TEST_F(ListenTest, ShuttingDownStopsTheListener)
{
	Listen(Record, &fData);
	ASSERT_EQ(PREFShutdown(fHandle), B_OK);
	fHandle = nullptr;
	fSet = nullptr;
	SetModificationTime(fPath, 0);
	ExpectQuiet(0);
}

// A callback that is still running when its set is disposed of.
struct SlowCallback {
	std::atomic<bool> entered{false};
	std::atomic<bool> returned{false};
};

void
Slow(_PREFSet*, void* data)
{
	SlowCallback* slow = static_cast<SlowCallback*>(data);
	slow->entered = true;
	Pause(3 * kInterval);
	slow->returned = true;
}

TEST_F(ListenTest, DisposeWaitsForARunningCallback)
{
	SlowCallback slow;
	Listen(Slow, &slow);
	SetModificationTime(fPath, 0);
	ASSERT_TRUE(eventually([&] { return slow.entered.load(); }));
	ASSERT_EQ(PREFDisposeSet(&fSet), B_OK);
	EXPECT_TRUE(slow.returned);
}

// Runs a call on a thread of its own and fails the test, rather than
// hanging it, when the call does not come back in time.
template<typename Call>
void
FinishesInTime(Call call, int timeoutMs)
{
	std::mutex lock;
	std::condition_variable done;
	bool finished = false;
	std::thread thread([&] {
		call();
		std::lock_guard<std::mutex> guard(lock);
		finished = true;
		done.notify_all();
	});
	std::unique_lock<std::mutex> guard(lock);
	if (!done.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return finished; })) {
		ADD_FAILURE() << "the call did not come back: a deadlock";
		fflush(nullptr);
		_exit(1);
	}
	guard.unlock();
	thread.join();
}

struct ReloadingCallback {
	std::atomic<bool> entered{false};
	std::atomic<status_t> reloaded{1};
	Calls* calls;
};

void
ReloadAfterAWhile(_PREFSet* set, void* data)
{
	ReloadingCallback* callback = static_cast<ReloadingCallback*>(data);
	if (callback->entered.exchange(true))
		return;
	// Long enough for the other thread's PREFListen to be waiting for this
	// listener when the reload asks for the store lock.
	Pause(3 * kInterval);
	callback->reloaded = PREFReloadSet(set);
}

TEST_F(ListenTest, CallbackInAStoreCallDoesNotDeadlockWithListen)
{
	ASSERT_EQ(PREFSaveSet(fSet), B_OK);
	SetModificationTime(fPath, -1000);
	ReloadingCallback callback;
	Listen(ReloadAfterAWhile, &callback);
	SetModificationTime(fPath, 0);
	ASSERT_TRUE(eventually([&] { return callback.entered.load(); }));

	FinishesInTime([&] { EXPECT_EQ(PREFListen(fSet, Record, &fOtherData), B_OK); }, 20000);
	EXPECT_EQ(callback.reloaded.load(), B_OK);
}

TEST_F(ListenTest, CallbackMayDisposeOfItsOwnSet)
{
	static _PREFSet** sVariable = nullptr;
	sVariable = &fSet;
	Listen(
		[](_PREFSet*, void* data) {
			EXPECT_EQ(PREFDisposeSet(sVariable), B_OK);
			sCalls->Add(data);
		},
		&fData);
	SetModificationTime(fPath, 0);
	ASSERT_TRUE(fCalls.WaitFor(1, 5000));
	FinishesInTime([&] { EXPECT_EQ(PREFShutdown(fHandle), B_OK); }, 20000);
	fHandle = nullptr;
	EXPECT_EQ(fSet, nullptr);
}

TEST_F(ListenTest, CallbackMayReplaceItsOwnListener)
{
	static int sReplaced = 0;
	sReplaced = 0;
	Listen(
		[](_PREFSet* set, void* data) {
			sCalls->Add(data);
			if (sReplaced++ == 0) {
				EXPECT_EQ(PREFListen(set, Record, nullptr), B_OK);
			}
		},
		&fData);
	SetModificationTime(fPath, 0);
	ASSERT_TRUE(fCalls.WaitFor(1, 5000));
	Pause(kInterval);
	SetModificationTime(fPath, -500);
	ASSERT_TRUE(fCalls.WaitFor(2, 5000));
	ExpectQuiet(2);
	EXPECT_EQ(fCalls.Seen(), (std::vector<void*>{&fData, nullptr}));
}

TEST_F(ListenTest, ConcurrentListensLeaveOneListener)
{
	auto listenMany = [&](void* data) {
		for (int i = 0; i < 20; i++)
			EXPECT_EQ(PREFListen(fSet, Record, data), B_OK);
	};
	std::thread first(listenMany, &fData);
	std::thread second(listenMany, &fOtherData);
	first.join();
	second.join();
	Pause(kInterval);

	SetModificationTime(fPath, 0);
	ASSERT_TRUE(fCalls.WaitFor(1, 5000));
	ExpectQuiet(1);
}

}
