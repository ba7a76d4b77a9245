// Saves that cannot complete change nothing and say why: a full disk, a
// file size limit, a read-only file system, a file that another user may
// only read. Each case runs in a worker process, so that its mount, its
// limits or its user stay its own.
#include "PrefsTest.h"
#include "ChildProcess.h"

#include <Message.h>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SaveFailureThreaded : public PrefsTest {
protected:
	// Runs the worker to its end and gives its lines, split at the first
	// space that follows the last word of the key: "key text".
	std::map<std::string, std::string> Run(const std::vector<std::string>& arguments,
		const std::vector<std::string>& keys)
	{
		ChildProcess worker(Worker(arguments));
		EXPECT_TRUE(worker.Start());
		std::map<std::string, std::string> lines;
		std::string line;
		while (worker.ReadLine(&line, 60000)) {
			if (line.rfind("skip ", 0) == 0) {
				fSkipped = line.substr(5);
				break;
			}
			for (const std::string& key : keys) {
				if (line.rfind(key + " ", 0) == 0)
					lines[key] = line.substr(key.size() + 1);
			}
			if (line.rfind("error ", 0) == 0)
				ADD_FAILURE() << line;
		}
		EXPECT_EQ(worker.Wait(20000).exitCode, 0);
		return lines;
	}

	// A set of two entries saved by this process (root, when it is).
	void SaveTwoEntries(const char* name)
	{
		_PREFHandle* handle = nullptr;
		_PREFSet* set = nullptr;
		ASSERT_EQ(PREFInit("app", &handle), B_OK);
		ASSERT_EQ(PREFLoadSet(handle, name, true, &set), B_OK);
		int32 width = 640;
		ASSERT_EQ(PREFSetData(set, "width", &width, sizeof(width), B_INT32_TYPE), B_OK);
		ASSERT_EQ(PREFSetData(set, "title", "Vistrel", 8, B_STRING_TYPE), B_OK);
		ASSERT_EQ(PREFSaveSet(set), B_OK);
		ASSERT_EQ(PREFDisposeSet(&set), B_OK);
		ASSERT_EQ(PREFShutdown(handle), B_OK);
	}

	// Makes the set file one that the worker may read but not write: as
	// root the worker runs as nobody and the sandbox is opened for reading;
	// otherwise the file loses its write permission.
	void MakeReadOnlyForTheWorker(const char* name)
	{
		if (geteuid() == 0) {
			ASSERT_EQ(chmod(fConfig.Root().c_str(), 0755), 0);
			for (const std::string& dir :
				{fConfig.UserSettings(), fConfig.CommonSettings(), fConfig.AppDir("app")})
				ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
			ASSERT_EQ(chmod(fConfig.SetPath("app", name).c_str(), 0644), 0);
		} else {
			ASSERT_EQ(chmod(fConfig.SetPath("app", name).c_str(), 0444), 0);
		}
	}

	std::string fSkipped;
};

TEST_F(SaveFailureThreaded, FullDiskSaveChangesNothingAndSaysWhy)
{
	std::string mountPoint = fConfig.Root() + "/small";
	ASSERT_EQ(mkdir(mountPoint.c_str(), 0777), 0);
	auto lines = Run({"full-disk", mountPoint, "app"},
		{"first", "grown", "reload", "blob", "fresh", "read-only save", "read-only reload",
			"read-only fresh"});
	if (!fSkipped.empty())
		GTEST_SKIP() << fSkipped << " (run as root to test a full disk)";

	EXPECT_EQ(lines["first"], "No error");
	EXPECT_EQ(lines["grown"], "No space left on device");
	EXPECT_EQ(lines["reload"], "No error");
	EXPECT_EQ(lines["blob"], "65536") << "the old content is gone";
	EXPECT_EQ(lines["fresh"], "No error 65536");
	EXPECT_EQ(lines["read-only save"], "Read-only file system");
	EXPECT_EQ(lines["read-only reload"], "No error");
	EXPECT_EQ(lines["read-only fresh"], "No error 65536");
}

TEST_F(SaveFailureThreaded, SaveBeyondTheFileSizeLimitChangesNothingAndSaysWhy)
{
	auto lines = Run({"file-limit", "app"}, {"fits", "too large", "fresh"});
	EXPECT_EQ(lines["fits"], "No error");
	EXPECT_EQ(lines["too large"], "File too large");
	EXPECT_EQ(lines["fresh"], "No error 12288") << "the old content is gone";
	for (const std::string& name : DirectoryEntries(fConfig.AppDir("app")))
		EXPECT_EQ(name, "set");
}

TEST_F(SaveFailureThreaded, FileThatMayOnlyBeReadLoadsReloadsAndRefusesItsSave)
{
	SaveTwoEntries("shared");
	MakeReadOnlyForTheWorker("shared");
	std::string before = ReadFile(fConfig.SetPath("app", "shared"));

	auto lines = Run({"as-nobody", "read-only", "app", "shared"},
		{"load", "reload", "save", "dispose", "shutdown"});
	EXPECT_EQ(lines["load"], "No error 2");
	EXPECT_EQ(lines["reload"], "No error");
	EXPECT_EQ(lines["save"], "Permission denied");
	EXPECT_EQ(lines["dispose"], "No error");
	EXPECT_EQ(lines["shutdown"], "No error");
	EXPECT_EQ(ReadFile(fConfig.SetPath("app", "shared")), before);
	EXPECT_EQ(DirectoryEntries(fConfig.AppDir("app")), std::vector<std::string>{"shared"});
}

// Room for a set twice over is enough: every save of a set works, again
// and again, on a small file system, a full one, and under a file size
// limit, whether it changes the whole set or one entry.
struct RoomCase {
	const char* name;
	bool smallDisk;
	const char* blob;
	const char* free;
	const char* limit;
	const char* change;
};

class RoomThreaded : public SaveFailureThreaded, public testing::WithParamInterface<RoomCase> {};

TEST_P(RoomThreaded, EverySaveWorks)
{
	const RoomCase& room = GetParam();
	std::string mountPoint = "-";
	if (room.smallDisk) {
		mountPoint = fConfig.Root() + "/small";
		ASSERT_EQ(mkdir(mountPoint.c_str(), 0777), 0);
	}
	const int kSaves = 12;
	std::vector<std::string> keys = {"fresh"};
	for (int save = 0; save <= kSaves; save++)
		keys.push_back("save " + std::to_string(save));
	auto lines = Run({"room", mountPoint, "app", room.blob, room.free, room.limit,
						 std::to_string(kSaves), room.change},
		keys);
	if (!fSkipped.empty())
		GTEST_SKIP() << fSkipped << " (run as root to test a small file system)";
	for (int save = 0; save <= kSaves; save++)
		EXPECT_EQ(lines["save " + std::to_string(save)], "No error") << "save " << save;
	EXPECT_EQ(lines["fresh"], std::string("No error ") + room.blob + " " + std::to_string(kSaves));
}

const RoomCase kRooms[] = {
	{"HundredKilobytesOnA256KilobyteDisk", true, "102400", "-1", "0", "all"},
	{"ThirtyKilobytesWith106KilobytesFree", true, "30720", "108544", "0", "all"},
	{"ThirtyKilobytesWith70KilobytesFree", true, "30720", "71680", "0", "all"},
	{"ThirtyKilobytesOnADiskFilledAfterTheFirstSave", true, "30720", "+0", "0", "one"},
	{"TwentyKilobytesUnderA70KilobyteLimit", false, "20480", "-1", "71680", "all"},
	{"TwentyKilobytesUnderA48KilobyteLimit", false, "20480", "-1", "49152", "all"},
	{"TwentyKilobytesUnderA48KilobyteLimitOneEntry", false, "20480", "-1", "49152", "one"},
};

INSTANTIATE_TEST_SUITE_P(Rooms, RoomThreaded, testing::ValuesIn(kRooms),
	[](const testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

// A reader that may not write the file still takes part in the locking: it
// waits for a writer's transaction, and a writer waits for its lock.
TEST_F(SaveFailureThreaded, ReaderThatMayNotWriteTakesPartInTheLocking)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "a reader that may not write while this process may needs root";
	SaveTwoEntries("shared");
	MakeReadOnlyForTheWorker("shared");

	_PREFHandle* handle = nullptr;
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFInit("app", &handle), B_OK);
	ASSERT_EQ(PREFLoadSet(handle, "shared", true, &set), B_OK);

	// The writer first: the reader's load waits for the transaction.
	_PREFTransaction* transaction = nullptr;
	ASSERT_EQ(PREFBeginTransaction(set, &transaction), B_OK);
	int64_t ended;
	{
		ChildProcess reader(Worker({"as-nobody", "read-only", "app", "shared"}));
		ASSERT_TRUE(reader.Start());
		usleep(300000);
		ended = system_time();
		ASSERT_EQ(PREFEndTransaction(transaction), B_OK);
		std::string line;
		ASSERT_TRUE(reader.ReadLine(&line, 20000));
		EXPECT_EQ(line, "load No error 2");
		EXPECT_GE(system_time(), ended);
		EXPECT_EQ(reader.Wait(20000).exitCode, 0);
	}

	// The reader first: the writer's save waits for the reader's hold.
	ChildProcess holder(Worker({"as-nobody", "hold", "app", "shared", "400"}));
	ASSERT_TRUE(holder.Start());
	std::string line;
	ASSERT_TRUE(holder.ReadLine(&line, 20000));
	ASSERT_EQ(line.rfind("locked ", 0), 0u) << line;
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	int64_t saved = system_time();
	ASSERT_TRUE(holder.ReadLine(&line, 20000));
	ASSERT_EQ(line.rfind("released ", 0), 0u) << line;
	EXPECT_GE(saved, std::stoll(line.substr(9))) << "the save did not wait for the reader";
	EXPECT_EQ(holder.Wait(20000).exitCode, 0);

	ASSERT_EQ(PREFDisposeSet(&set), B_OK);
	ASSERT_EQ(PREFShutdown(handle), B_OK);
}

} // namespace
