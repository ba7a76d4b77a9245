// The store under several processes and threads at once, and under processes
// killed in the middle of a save.
#include "CaseName.h"
#include "PrefsTest.h"
#include "ChildProcess.h"

#include <Message.h>

#include <filesystem>
#include <memory>
#include <random>
#include <signal.h>
#include <unistd.h>

namespace {

class StoreThreaded : public PrefsTest {
protected:
	static int64 Counter(_PREFSet* set)
	{
		const void* data;
		ssize_t size;
		type_code type;
		if (PREFGetData(set, "count", &data, &size, &type) != B_OK || size != sizeof(int64))
			return -1;
		int64 value;
		memcpy(&value, data, sizeof(value));
		return value;
	}

	// Loads every file below an application's directory in one tree as a
	// set; each must load.
	void ExpectEverySetLoads(_PREFHandle* handle, bool user)
	{
		namespace fs = std::filesystem;
		fs::path base = fConfig.AppDir("app", user);
		std::error_code error;
		for (auto it = fs::recursive_directory_iterator(base, error);
			 it != fs::recursive_directory_iterator(); it.increment(error)) {
			if (!it->is_regular_file())
				continue;
			std::string name = fs::relative(it->path(), base).string();
			if (user && name.rfind("(libprefs common)", 0) == 0)
				continue;
			SCOPED_TRACE(name);
			_PREFSet* set = nullptr;
			EXPECT_EQ(PREFLoadSet(handle, name.c_str(), user, &set), B_OK);
			if (set != nullptr) {
				EXPECT_EQ(PREFDisposeSet(&set), B_OK);
			}
		}
	}
};

TEST_F(StoreThreaded, ProcessesAndThreadsNeitherDeadlockNorLoseATransactionsUpdate)
{
	const int kProcesses = 4;
	const char* const kThreads = "3";
	const char* const kSeconds = "10";

	_PREFHandle* handle = nullptr;
	ASSERT_EQ(PREFInit("app", &handle), B_OK);
	_PREFSet* counter = nullptr;
	ASSERT_EQ(PREFLoadSet(handle, "counter", true, &counter), B_OK);
	int64 zero = 0;
	ASSERT_EQ(PREFSetData(counter, "count", &zero, sizeof(zero), B_INT64_TYPE), B_OK);
	ASSERT_EQ(PREFSaveSet(counter), B_OK);
	ASSERT_EQ(PREFDisposeSet(&counter), B_OK);
	ASSERT_EQ(PREFShutdown(handle), B_OK);

	std::vector<std::unique_ptr<ChildProcess>> workers;
	for (int i = 0; i < kProcesses; i++) {
		workers.push_back(std::make_unique<ChildProcess>(Worker({"stress", "app", kSeconds,
			kThreads, std::to_string(i + 1)})));
		ASSERT_TRUE(workers.back()->Start());
	}
	int64 increments = 0;
	int64 operations = 0;
	for (auto& worker : workers) {
		std::string line;
		// Ten seconds of work; the rest is room for sanitizers and for
		// transactions in flight when the time runs out.
		ASSERT_TRUE(worker->ReadLine(&line, 120000)) << "a worker hangs";
		ASSERT_EQ(line.rfind("increments ", 0), 0u) << line;
		increments += std::stoll(line.substr(11));
		ASSERT_TRUE(worker->ReadLine(&line, 10000));
		ASSERT_EQ(line.rfind("operations ", 0), 0u) << line;
		operations += std::stoll(line.substr(11));
		EXPECT_EQ(worker->Wait(30000).exitCode, 0);
	}
	EXPECT_GT(increments, 0);
	RecordProperty("increments", std::to_string(increments));
	RecordProperty("operations", std::to_string(operations));

	ASSERT_EQ(PREFInit("app", &handle), B_OK);
	ASSERT_EQ(PREFLoadSet(handle, "counter", true, &counter), B_OK);
	EXPECT_EQ(Counter(counter), increments);
	ASSERT_EQ(PREFDisposeSet(&counter), B_OK);
	ExpectEverySetLoads(handle, true);
	ExpectEverySetLoads(handle, false);
	ASSERT_EQ(PREFShutdown(handle), B_OK);
}

// The blob that the save-loop worker writes with a given count.
void
ExpectConsistent(_PREFSet* set, int64 count, int maxBlob)
{
	const void* data;
	ssize_t size;
	type_code type;
	ASSERT_EQ(PREFGetData(set, "blob", &data, &size, &type), B_OK);
	ASSERT_EQ(size, (ssize_t)(1 + (count * 997) % maxBlob));
	const uint8* bytes = (const uint8*)data;
	for (ssize_t i = 0; i < size; i++)
		ASSERT_EQ(bytes[i], (uint8)(count + i)) << "byte " << i;
}

TEST_F(StoreThreaded, FileKilledInTheMiddleOfASaveStillLoads)
{
	const int kKills = 200;
	const int kMaxBlob = 3000;
	std::mt19937 random(12345);
	int64 last = 0;
	for (int kill = 0; kill < kKills; kill++) {
		SCOPED_TRACE(kill);
		ChildProcess saver(Worker({"save-loop", "app", "crash", std::to_string(kMaxBlob)}));
		ASSERT_TRUE(saver.Start());
		std::string line;
		ASSERT_TRUE(saver.ReadLine(&line, 20000));
		ASSERT_EQ(line, "ready");
		usleep(random() % 20000);
		saver.Signal(SIGKILL);
		ASSERT_EQ(saver.Wait(20000).signal, SIGKILL);

		_PREFHandle* handle = nullptr;
		_PREFSet* set = nullptr;
		ASSERT_EQ(PREFInit("app", &handle), B_OK);
		ASSERT_EQ(PREFLoadSet(handle, "crash", true, &set), B_OK)
			<< "a killed save broke the file";
		int64 count = Counter(set);
		EXPECT_GE(count, 1);
		ExpectConsistent(set, count, kMaxBlob);
		last = count;
		ASSERT_EQ(PREFDisposeSet(&set), B_OK);
		ASSERT_EQ(PREFShutdown(handle), B_OK);
	}
	EXPECT_GE(last, 1);
}

// A save killed at a random moment leaves one whole generation: every
// entry of one save, never a mix, never a damaged file, for sets small and
// large, and never an older generation than the last one that loaded.
struct KillCase {
	const char* name;
	size_t bytes;
	int kills;
	// The longest pause before a kill, in microseconds: a few saves long.
	int longestPause;
};

class KillThreaded : public StoreThreaded, public testing::WithParamInterface<KillCase> {};

void
PrintTo(const KillCase& killCase, std::ostream* out)
{
	*out << killCase.name;
}

// The generation that the set holds, checked entry by entry; 0 when the
// set is not one whole generation.
int64
WholeGeneration(_PREFSet* set, size_t bytes)
{
	const void* data;
	ssize_t size;
	type_code type;
	if (PREFGetData(set, "generation", &data, &size, &type) != B_OK || size != sizeof(int64))
		return 0;
	int64 generation;
	memcpy(&generation, data, sizeof(generation));
	const size_t partSize = bytes / 16;
	for (int part = 0; part < 16; part++) {
		std::string name = "part" + std::to_string(part);
		if (PREFGetData(set, name.c_str(), &data, &size, &type) != B_OK
			|| (size_t)size != partSize)
			return 0;
		const uint8* got = (const uint8*)data;
		for (size_t i = 0; i < partSize; i++) {
			if (got[i] != (uint8)(generation * 31 + part * 7 + i))
				return 0;
		}
	}
	return PREFGetMessage(set)->CountNames(B_ANY_TYPE) == 17 ? generation : 0;
}

TEST_P(KillThreaded, KilledSaveLeavesOneWholeGeneration)
{
	const KillCase& killCase = GetParam();
	std::mt19937 random(4321);
	int64 last = 0;
	for (int kill = 0; kill < killCase.kills; kill++) {
		SCOPED_TRACE(kill);
		ChildProcess saver(Worker({"save-generations", "app", "crash",
			std::to_string(killCase.bytes)}));
		ASSERT_TRUE(saver.Start());
		std::string line;
		ASSERT_TRUE(saver.ReadLine(&line, 60000));
		ASSERT_EQ(line, "ready");
		usleep(random() % killCase.longestPause);
		saver.Signal(SIGKILL);
		ASSERT_EQ(saver.Wait(20000).signal, SIGKILL);

		_PREFHandle* handle = nullptr;
		_PREFSet* set = nullptr;
		ASSERT_EQ(PREFInit("app", &handle), B_OK);
		ASSERT_EQ(PREFLoadSet(handle, "crash", true, &set), B_OK)
			<< "a killed save broke the file";
		int64 generation = WholeGeneration(set, killCase.bytes);
		EXPECT_GE(generation, 1) << "the set is not one whole generation";
		EXPECT_GE(generation, last) << "an older generation came back";
		last = generation;
		ASSERT_EQ(PREFDisposeSet(&set), B_OK);
		ASSERT_EQ(PREFShutdown(handle), B_OK);
	}
}

INSTANTIATE_TEST_SUITE_P(Sizes, KillThreaded,
	testing::Values(KillCase{"20KB", 20 * 1024, 100, 3000},
		KillCase{"1MB", 1024 * 1024, 30, 30000}, KillCase{"16MB", 16 * 1024 * 1024, 10, 300000}),
	case_name<KillCase>);

// Two processes, each with a thread inside a client transaction on its own
// set (reloading, saving, pausing) and another thread saving the other
// process's set: neither may wait for the other for good. Each round holds
// the own transaction across a pause, so the other process's saver is sure
// to wait for it.
TEST_F(StoreThreaded, TransactionsAndCrossSavesInTwoProcessesBothFinish)
{
	const char* const kRounds = "5";
	ChildProcess first(Worker({"cross", "app", "one", "two", kRounds}));
	ASSERT_TRUE(first.Start());
	ChildProcess second(Worker({"cross", "app", "two", "one", kRounds}));
	ASSERT_TRUE(second.Start());
	// Five rounds take about 1.5 s; the rest is room for sanitizers.
	std::string line;
	EXPECT_TRUE(first.ReadLine(&line, 60000)) << "the first process hangs";
	EXPECT_EQ(line, "done");
	EXPECT_TRUE(second.ReadLine(&line, 60000)) << "the second process hangs";
	EXPECT_EQ(line, "done");
	EXPECT_EQ(first.Wait(20000).exitCode, 0);
	EXPECT_EQ(second.Wait(20000).exitCode, 0);

	_PREFHandle* handle = nullptr;
	ASSERT_EQ(PREFInit("app", &handle), B_OK);
	for (const char* name : {"one", "two"}) {
		SCOPED_TRACE(name);
		_PREFSet* set = nullptr;
		ASSERT_EQ(PREFLoadSet(handle, name, true, &set), B_OK);
		const void* data;
		ssize_t size;
		type_code type;
		EXPECT_EQ(PREFGetData(set, "round", &data, &size, &type), B_OK);
		EXPECT_EQ(PREFGetData(set, "visit", &data, &size, &type), B_OK);
		EXPECT_EQ(PREFDisposeSet(&set), B_OK);
	}
	ASSERT_EQ(PREFShutdown(handle), B_OK);
}

} // namespace
