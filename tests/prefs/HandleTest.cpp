// Application handles: the poll interval from the environment, counting of
// holders, tear-down of the store, and removal of an application's trees.
#include "PrefsTest.h"
#include "ChildProcess.h"

#include <Message.h>

#include <filesystem>
#include <stdlib.h>
#include <string.h>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// Exercises application handles from PREFInit to their end through PREFShutdown or PREFRemoveApp,
// checking returned statuses together with the store's own state. A handle counts its holders,
// fPrefs leads to the live handles, and both semaphores read -1 once the store is torn down. These
// globals, the environment and POLL_INTERVAL are shared by the whole process, so a test has to
// give back its handles and reset what it changed. The removal tests build trees on disk first and
// then check what is left, and the last test lets two threads race creation against tear-down.
class HandleTest : public PrefsTest {
protected:
	void TearDown() override
	{
		// The variable lives as long as the process, so a value left here would be read by
		// PREFInit in a later test.
		unsetenv("POLL_INTERVAL");
		PrefsTest::TearDown();
	}
};

struct PollCase {
	const char* text;
	// In microseconds, whatever unit the text was taken to be in.
	bigtime_t expected;
};

// Before each case POLL_INTERVAL is 9 seconds, its value at load.
const PollCase kPollCases[] = {
	{"5", 5000000},
	{"3999", 3999000000LL},
	{"4000", 4000000},
	{"499999", 499999000},
	{"500000", 500000},
	{"0", 9000000},
	{"", 9000000},
	{"soon", 9000000},
	{"12 seconds", 12000000},
	{"-1", 4294967295LL},
};

// The cases place the unit borders at 4000 and 500000: 3999 counts as seconds and gives
// 3999000000, 4000 as milliseconds and gives 4000000, 500000 as microseconds and stays as it is.
// Leading digits are enough, so "12 seconds" gives 12000000. "-1" wraps to the largest unsigned
// 32-bit number, 4294967295, which falls in the microsecond range.
TEST_F(HandleTest, PollIntervalFollowsTheEnvironmentInSecondsMillisecondsOrMicroseconds)
{
	for (const PollCase& pollCase : kPollCases) {
		SCOPED_TRACE(std::string("POLL_INTERVAL=\"") + pollCase.text + "\"");
		// "0", the empty text and "soon" leave the interval as it was, so without this reset they
		// would show the previous case's result instead of 9000000.
		POLL_INTERVAL = 9000000;
		setenv("POLL_INTERVAL", pollCase.text, 1);
		_PREFHandle* handle = nullptr;
		ASSERT_EQ(PREFInit("app", &handle), B_OK);
		EXPECT_EQ(POLL_INTERVAL, pollCase.expected);
		EXPECT_EQ(PREFShutdown(handle), B_OK);
	}
}

// The status and the interval together show that the environment is read before the name can end
// the call.
TEST_F(HandleTest, PollIntervalIsReadEvenWhenTheNameIsRefused)
{
	POLL_INTERVAL = 9000000;
	setenv("POLL_INTERVAL", "7", 1);
	_PREFHandle* handle = nullptr;
	EXPECT_EQ(PREFInit("a/b", &handle), B_BAD_VALUE);
	EXPECT_EQ(POLL_INTERVAL, 7000000);
}

TEST_F(HandleTest, PollIntervalIsNineSecondsAtLoad)
{
	unsetenv("POLL_INTERVAL");
	// Other tests in this process have already written POLL_INTERVAL, so the value at load can
	// only be seen in a fresh process, started with the variable unset.
	ChildProcess worker(Worker({"print-poll"}));
	ASSERT_TRUE(worker.Start());
	std::string line;
	ASSERT_TRUE(worker.ReadLine(&line, 10000));
	EXPECT_EQ(line, "9000000");
	EXPECT_EQ(worker.Wait(10000).exitCode, 0);
}

TEST_F(HandleTest, SameNameSharesOneHandleAndCountsItsHolders)
{
	_PREFHandle* first = nullptr;
	_PREFHandle* second = nullptr;
	ASSERT_EQ(PREFInit("x-vnd.test", &first), B_OK);
	ASSERT_EQ(PREFInit("x-vnd.test", &second), B_OK);
	EXPECT_EQ(first, second);
	EXPECT_EQ(first->fRefCount, 2);

	EXPECT_EQ(PREFShutdown(first), B_OK);
	EXPECT_EQ(fPrefs, first);
	EXPECT_EQ(first->fRefCount, 1);
	EXPECT_NE(_PREFStoreSem(), -1);

	EXPECT_EQ(PREFShutdown(first), B_OK);
	EXPECT_EQ(fPrefs, nullptr);
	EXPECT_EQ(_PREFStoreSem(), -1);
	EXPECT_EQ(_PREFTransSem(), -1);
	// With no store left the status is PREF_NOT_INITIALIZED; an unknown pointer given to a live
	// store yields PREF_NOT_FOUND instead, as the counting cases show.
	EXPECT_EQ(PREFShutdown(first), PREF_NOT_INITIALIZED);
}

TEST_F(HandleTest, NamesAreComparedByteForByte)
{
	_PREFHandle* lower = nullptr;
	_PREFHandle* upper = nullptr;
	ASSERT_EQ(PREFInit("app", &lower), B_OK);
	ASSERT_EQ(PREFInit("App", &upper), B_OK);
	EXPECT_NE(lower, upper);
	EXPECT_STREQ(lower->fName, "app");
	EXPECT_STREQ(upper->fName, "App");
	EXPECT_EQ(PREFShutdown(lower), B_OK);
	EXPECT_EQ(PREFShutdown(upper), B_OK);
}

TEST_F(HandleTest, NameWithSlashIsRefusedAndLeavesNoHandle)
{
	for (const char* name : {"a/b", "/", "app/"}) {
		SCOPED_TRACE(name);
		// Starts as a non-null junk value, so that the null check below proves PREFInit cleared it
		// on failure.
		_PREFHandle* handle = reinterpret_cast<_PREFHandle*>(0x1);
		EXPECT_EQ(PREFInit(name, &handle), B_BAD_VALUE);
		EXPECT_EQ(handle, nullptr);
		// A refused first PREFInit must not leave a store behind, as the caller has no handle with
		// which to shut it down.
		EXPECT_EQ(_PREFStoreSem(), -1);
	}
}

// A sequence of calls on two names, with the status each must give.
enum class Call { kInit, kShutdown, kRemoveApp, kShutdownStranger };
struct Step {
	Call call;
	// Index into both the names and the handles of the running case, so it must be 0 or 1. A
	// stranger step ignores it beyond that.
	int slot;
	status_t expected;
};
struct CountingCase {
	const char* what;
	std::vector<Step> steps;
	// Whether the store semaphore still exists after the last step, before the loop cleans up.
	bool initializedAfter;
};

// In "remove refuses a shared handle" the count goes 1, 2, the removal fails at 2 and changes
// nothing, the shutdown brings it to 1, and then the removal succeeds. That removal also drops the
// last handle, so the store is gone without another shutdown.
const CountingCase kCountingCases[] = {
	{"init and shutdown", {{Call::kInit, 0, B_OK}, {Call::kShutdown, 0, B_OK}}, false},
	{"two holders keep the store",
		{{Call::kInit, 0, B_OK}, {Call::kInit, 0, B_OK}, {Call::kShutdown, 0, B_OK}}, true},
	{"the last of two names tears down",
		{{Call::kInit, 0, B_OK}, {Call::kInit, 1, B_OK}, {Call::kShutdown, 0, B_OK},
			{Call::kShutdown, 1, B_OK}},
		false},
	{"shutdown after tear-down",
		{{Call::kInit, 0, B_OK}, {Call::kShutdown, 0, B_OK},
			{Call::kShutdown, 0, PREF_NOT_INITIALIZED},
			{Call::kRemoveApp, 0, PREF_NOT_INITIALIZED}},
		false},
	{"a stranger pointer is not found and changes nothing",
		{{Call::kInit, 0, B_OK}, {Call::kShutdownStranger, 0, PREF_NOT_FOUND},
			{Call::kShutdown, 0, B_OK}},
		false},
	{"remove refuses a shared handle",
		{{Call::kInit, 0, B_OK}, {Call::kInit, 0, B_OK}, {Call::kRemoveApp, 0, PREF_IN_USE},
			{Call::kShutdown, 0, B_OK}, {Call::kRemoveApp, 0, B_OK}},
		false},
	{"remove of one of two names keeps the store",
		{{Call::kInit, 0, B_OK}, {Call::kInit, 1, B_OK}, {Call::kRemoveApp, 0, B_OK}}, true},
	{"init again after tear-down",
		{{Call::kInit, 0, B_OK}, {Call::kRemoveApp, 0, B_OK}, {Call::kInit, 0, B_OK}}, true},
};

TEST_F(HandleTest, HoldersAreCountedAndTheLastHandleTearsTheStoreDown)
{
	const char* const names[] = {"first", "second"};
	for (const CountingCase& countingCase : kCountingCases) {
		SCOPED_TRACE(countingCase.what);
		_PREFHandle* handles[2] = {};
		// Never handed out by PREFInit, so its address matches no handle of the store.
		_PREFHandle stranger = {};
		for (const Step& step : countingCase.steps) {
			// A reference, so that PREFInit fills the slot. Shutdown and removal take the pointer
			// by value and leave the slot unchanged, which lets a case pass the same pointer again
			// after tear-down.
			_PREFHandle*& handle = handles[step.slot];
			switch (step.call) {
				case Call::kInit:
					EXPECT_EQ(PREFInit(names[step.slot], &handle), step.expected);
					break;
				case Call::kShutdown:
					EXPECT_EQ(PREFShutdown(handle), step.expected);
					break;
				case Call::kRemoveApp:
					EXPECT_EQ(PREFRemoveApp(handle), step.expected);
					break;
				case Call::kShutdownStranger:
					EXPECT_EQ(PREFShutdown(&stranger), step.expected);
					break;
			}
		}
		EXPECT_EQ(_PREFStoreSem() != -1, countingCase.initializedAfter);
		// Leave the store torn down for the next case.
		while (fPrefs != nullptr)
			PREFShutdown(fPrefs);
		// Should the store outlast its last handle, a shutdown with an unknown pointer has to
		// report PREF_NOT_FOUND and still leave the store torn down.
		if (_PREFStoreSem() != -1) {
			EXPECT_EQ(PREFShutdown(&stranger), PREF_NOT_FOUND);
		}
		EXPECT_EQ(_PREFStoreSem(), -1);
	}
}

TEST_F(HandleTest, ShutdownReleasesTheSetsAndLosesWhatWasNotSaved)
{
	_PREFHandle* handle = nullptr;
	ASSERT_EQ(PREFInit("app", &handle), B_OK);
	_PREFSet* kept = nullptr;
	_PREFSet* other = nullptr;
	ASSERT_EQ(PREFLoadSet(handle, "kept", true, &kept), B_OK);
	ASSERT_EQ(PREFLoadSet(handle, "other", false, &other), B_OK);
	int32 value = 42;
	ASSERT_EQ(PREFSetData(kept, "answer", &value, sizeof(value), B_INT32_TYPE), B_OK);
	// Neither set was saved or disposed of, so the shutdown has to release both. The two set
	// pointers are invalid from here until a new load fills them.
	ASSERT_EQ(PREFShutdown(handle), B_OK);

	ASSERT_EQ(PREFInit("app", &handle), B_OK);
	ASSERT_EQ(PREFLoadSet(handle, "kept", true, &kept), B_OK);
	const void* data;
	ssize_t size;
	type_code type;
	// Finding nothing shows both that the value left memory and that the shutdown did not write it
	// to the file.
	EXPECT_EQ(PREFGetData(kept, "answer", &data, &size, &type), PREF_NOT_FOUND);
	EXPECT_EQ(PREFShutdown(handle), B_OK);
}

TEST_F(HandleTest, RemoveAppEmptiesBothTreesAndKeepsTheirDirectories)
{
	_PREFHandle* handle = nullptr;
	ASSERT_EQ(PREFInit("app", &handle), B_OK);
	for (bool user : {true, false}) {
		// The second name has directories of its own, so the removal must descend into them and
		// delete them too.
		for (const char* name : {"plain", "deep/er/set"}) {
			_PREFSet* set = nullptr;
			ASSERT_EQ(PREFLoadSet(handle, name, user, &set), B_OK);
			ASSERT_EQ(PREFSaveSet(set), B_OK);
			ASSERT_EQ(PREFDisposeSet(&set), B_OK);
		}
	}
	// A set that is still loaded must not block the removal, unlike a second holder of the handle.
	_PREFSet* loaded = nullptr;
	ASSERT_EQ(PREFLoadSet(handle, "still loaded", true, &loaded), B_OK);

	EXPECT_EQ(PREFRemoveApp(handle), B_OK);
	EXPECT_EQ(_PREFStoreSem(), -1);
	EXPECT_TRUE(IsEmptyDirectory(fConfig.AppDir("app", true)));
	EXPECT_TRUE(IsEmptyDirectory(fConfig.AppDir("app", false)));
}

TEST_F(HandleTest, RemoveAppDeletesALinkButNothingItPointsTo)
{
	std::string outside = fConfig.Root() + "/outside";
	WriteFile(outside + "/precious", "keep me");
	_PREFHandle* handle = nullptr;
	ASSERT_EQ(PREFInit("app", &handle), B_OK);
	_PREFSet* set = nullptr;
	// Loading the set is what creates the directory "sub", without which the symlink call below
	// would fail.
	ASSERT_EQ(PREFLoadSet(handle, "sub/set", true, &set), B_OK);
	ASSERT_EQ(PREFDisposeSet(&set), B_OK);
	std::string link = fConfig.AppDir("app") + "/sub/link";
	ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);

	EXPECT_EQ(PREFRemoveApp(handle), B_OK);
	EXPECT_FALSE(Exists(link));
	EXPECT_EQ(ReadFile(outside + "/precious"), "keep me");
}

// A link in the place of a directory of the application's trees, at each
// level PREFRemoveApp looks at: the link goes, what it names stays.
struct LinkCase {
	const char* what;
	// Where the link is made, relative to the test's root.
	const char* link;
	// Whether the user tree is still emptied (the link lies in the common
	// tree only).
	bool userEmptied;
};

TEST_F(HandleTest, RemoveAppRemovesALinkAtEveryLevelAndNothingItNames)
{
	const LinkCase cases[] = {
		{"user application directory", "/user/_LP_app", false},
		{"common application directory", "/common/_LP_app", true},
		{"(libprefs common)", "/common/_LP_app/(libprefs common)", true},
		{"inside the user tree", "/user/_LP_app/inner", true},
		{"inside (libprefs common)", "/common/_LP_app/(libprefs common)/inner", true},
	};
	for (const LinkCase& linkCase : cases) {
		SCOPED_TRACE(linkCase.what);
		TemporaryHome config;
		std::string outside = config.Root() + "/outside";
		WriteFile(outside + "/precious", "keep me");
		// With the link at the user directory, writing a set first would create a real directory
		// there and symlink would fail because the name is taken.
		if (linkCase.userEmptied)
			WriteFile(config.AppDir("app", true) + "/a set", "x");
		std::string link = config.Root() + linkCase.link;
		// An error here needs no check of its own: without the parent directory the symlink
		// assertion fails.
		std::error_code ignored;
		std::filesystem::create_directories(std::filesystem::path(link).parent_path(), ignored);
		ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0) << link;

		_PREFHandle* handle = nullptr;
		ASSERT_EQ(PREFInit("app", &handle), B_OK);
		EXPECT_EQ(PREFRemoveApp(handle), B_OK);
		EXPECT_FALSE(Exists(link));
		EXPECT_EQ(ReadFile(outside + "/precious"), "keep me");
		if (linkCase.userEmptied) {
			EXPECT_TRUE(IsEmptyDirectory(config.AppDir("app", true)));
		}
	}
}

// Removing an application that has no trees counts as success, and looking for them must not
// create them.
TEST_F(HandleTest, RemoveAppMakesNoDirectory)
{
	_PREFHandle* handle = nullptr;
	ASSERT_EQ(PREFInit("app", &handle), B_OK);
	EXPECT_EQ(PREFRemoveApp(handle), B_OK);
	EXPECT_FALSE(Exists(fConfig.UserSettings() + "/_LP_app"));
	EXPECT_FALSE(Exists(fConfig.CommonSettings() + "/_LP_app"));
}

TEST_F(HandleTest, RemoveAppReportsWhatItCouldNotRemoveAndStillFreesTheHandle)
{
	// Four levels of 250-byte names put the file's path beyond 1024 bytes.
	std::string deep = fConfig.AppDir("app", true);
	// Each level adds 251 bytes with its slash, 1004 in all, and "/file" 5 more, so any prefix of
	// 15 bytes or more reaches 1024. Single names stay at 250, so only the whole path is too long.
	for (char letter : {'a', 'b', 'c', 'd'})
		deep += "/" + std::string(250, letter);
	WriteFile(deep + "/file", "far");
	WriteFile(fConfig.AppDir("app", false) + "/common set", "x");

	_PREFHandle* handle = nullptr;
	ASSERT_EQ(PREFInit("app", &handle), B_OK);
	// The handle is gone even though the call fails, so a caller must not retry with it or shut it
	// down.
	EXPECT_EQ(PREFRemoveApp(handle), B_NAME_TOO_LONG);
	EXPECT_EQ(_PREFStoreSem(), -1) << "the handle was kept";
	EXPECT_EQ(ReadFile(deep + "/file"), "far");
	// The common tree is left alone when the user tree failed.
	EXPECT_TRUE(Exists(fConfig.AppDir("app", false) + "/common set"));
}

TEST_F(HandleTest, VersionIsTheSameWithAndWithoutAHandle)
{
	int32 first = 0;
	int32 second = 0;
	EXPECT_STREQ(PREFVersion(&first, &second), "simple libprefs.so version 1.2.4");
	EXPECT_EQ(first, 124);
	EXPECT_EQ(second, 120);

	_PREFHandle* handle = nullptr;
	ASSERT_EQ(PREFInit("app", &handle), B_OK);
	// Cleared so that the second check cannot pass on numbers left from the first call.
	first = second = 0;
	EXPECT_STREQ(PREFVersion(&first, &second), "simple libprefs.so version 1.2.4");
	EXPECT_EQ(first, 124);
	EXPECT_EQ(second, 120);
	EXPECT_EQ(PREFShutdown(handle), B_OK);
}

} // namespace

namespace {

using HandleThreaded = HandleTest;

// Each thread holds a handle of its own name; the last one out tears the
// store down, possibly while the other waits for the store lock in PREFInit.
TEST_F(HandleThreaded, InitSucceedsWhileAnotherThreadTearsTheStoreDown)
{
	std::atomic<int> ready{0};
	auto cycle = [&ready](const char* name, int* failures) {
		ready++;
		// Both threads spin until the other has arrived; otherwise one could finish many rounds
		// alone and the calls would hardly overlap.
		while (ready < 2) {
		}
		for (int i = 0; i < 20000; i++) {
			_PREFHandle* handle = nullptr;
			// A failed PREFInit counts once and skips the shutdown, as there is no handle to give
			// back.
			if (PREFInit(name, &handle) != B_OK || PREFShutdown(handle) != B_OK)
				(*failures)++;
		}
	};
	int firstFailures = 0;
	int secondFailures = 0;
	std::thread first(cycle, "first", &firstFailures);
	std::thread second(cycle, "second", &secondFailures);
	// Each thread writes only its own plain counter, and the joins make both counters safe to read
	// afterwards.
	first.join();
	second.join();
	EXPECT_EQ(firstFailures, 0);
	EXPECT_EQ(secondFailures, 0);
}

} // namespace
