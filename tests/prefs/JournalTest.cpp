// The records that a save writes past a set file's head before it writes
// the head: what a load makes of a file that a save left at each of its
// steps, killed or failing, also twice in a row; what it makes of files
// that the store's earlier journal left; and how large files grow.
#include "PrefsTest.h"
#include "ChildProcess.h"

#include <Message.h>

#include <errno.h>
#include <sys/stat.h>

namespace {

class JournalTest : public PrefsTest {
protected:
	void SetUp() override { ASSERT_EQ(PREFInit("app", &fHandle), B_OK); }

	void TearDown() override
	{
		EXPECT_EQ(PREFShutdown(fHandle), B_OK);
		PrefsTest::TearDown();
	}

	std::string Path() const { return fConfig.SetPath("app", "set"); }

	static BMessage Generation(int32 generation)
	{
		BMessage message;
		message.AddInt32("generation", generation);
		message.AddString("text", std::string(300, (char)('a' + generation)).c_str());
		return message;
	}

	// A record of the store's earlier journal, as its saves appended it:
	// the content, then its length, a zero word and "PREFJRNL".
	static std::string Record(const std::string& content)
	{
		uint32 words[2] = {(uint32)content.size(), 0};
		return content + std::string((const char*)words, sizeof(words)) + "PREFJRNL";
	}

	// The generation that a load gives, or -1 when it fails.
	int32 LoadedGeneration()
	{
		_PREFSet* set = nullptr;
		if (PREFLoadSet(fHandle, "set", true, &set) != B_OK)
			return -1;
		int32 generation = 0;
		PREFGetMessage(set)->FindInt32("generation", &generation);
		PREFDisposeSet(&set);
		return generation;
	}

	_PREFHandle* fHandle = nullptr;
};

// The file as a save of the earlier journal, of generation 2 over
// generation 1, left it when it was cut short at each step, and the
// generation that must load.
struct StepCase {
	const char* what;
	int32 loads;
	bool headRestored;
};

TEST_F(JournalTest, AFileThatTheEarlierJournalLeftLoadsOneWholeGeneration)
{
	std::string old = SetFileBytes(Generation(1));
	std::string fresh = SetFileBytes(Generation(2));
	const std::pair<StepCase, std::string> cases[] = {
		{{"record half appended", 1, false}, old + Record(fresh).substr(0, fresh.size() / 2)},
		{{"record appended but for the trailer's last byte", 1, false},
			old + Record(fresh).substr(0, fresh.size() + 15)},
		{{"record whole, head untouched", 1, false}, old + Record(fresh)},
		{{"head written in part", 2, true},
			fresh.substr(0, 100) + old.substr(100) + Record(fresh)},
		{{"head written in part, records of earlier saves before", 2, true},
			fresh.substr(0, 60) + old.substr(60) + Record(old) + Record(fresh)},
		{{"head written whole", 2, false}, fresh + old.substr(fresh.size()) + Record(fresh)},
	};
	for (const auto& [step, bytes] : cases) {
		SCOPED_TRACE(step.what);
		WriteFile(Path(), bytes);
		EXPECT_EQ(LoadedGeneration(), step.loads);
		std::string after = ReadFile(Path());
		if (step.headRestored) {
			EXPECT_EQ(after.substr(0, fresh.size()), fresh) << "the head stayed damaged";
			EXPECT_EQ(after.substr(fresh.size()), bytes.substr(fresh.size()));
		} else {
			EXPECT_EQ(after, bytes) << "a sound file was written";
		}
	}
}

TEST_F(JournalTest, ARecordWhoseMessageIsDamagedDoesNotPassForAGeneration)
{
	std::string fresh = SetFileBytes(Generation(2));
	std::string damagedRecord = Record(fresh);
	damagedRecord[40] ^= 0x10;
	std::string bytes = std::string(fresh.size(), 'x') + damagedRecord;
	WriteFile(Path(), bytes);
	EXPECT_EQ(LoadedGeneration(), -1);
	EXPECT_EQ(ReadFile(Path()), bytes);
}

TEST_F(JournalTest, SavesKeepTheFileWithinTwiceTheSetAndSixtyFourKilobytes)
{
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &set), B_OK);
	size_t largest = 0;
	for (int32 save = 0; save < 400; save++) {
		*PREFGetMessage(set) = Generation(save % 20);
		ASSERT_EQ(PREFSaveSet(set), B_OK);
		struct stat info;
		ASSERT_EQ(stat(Path().c_str(), &info), 0);
		largest = std::max(largest, (size_t)info.st_size);
	}
	size_t content = SetFileBytes(Generation(1)).size();
	EXPECT_LE(largest, 2 * content + 64 * 1024 + content + 16);
	EXPECT_EQ(PREFDisposeSet(&set), B_OK);
	EXPECT_EQ(LoadedGeneration(), 399 % 20);
}

TEST_F(JournalTest, TheFirstSaveOfAnEmptyFileLeavesASoundHeadWhateverItsSize)
{
	for (size_t size : {100u, 5000u, 300000u}) {
		SCOPED_TRACE(size);
		WriteFile(Path(), "");
		_PREFSet* set = nullptr;
		ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &set), B_OK);
		std::string blob(size, 'q');
		ASSERT_EQ(PREFSetData(set, "blob", blob.data(), blob.size(), B_RAW_TYPE), B_OK);
		ASSERT_EQ(PREFSaveSet(set), B_OK);
		std::string expected = SetFileBytes(*PREFGetMessage(set));
		EXPECT_EQ(ReadFile(Path()).substr(0, expected.size()), expected);
		EXPECT_EQ(PREFDisposeSet(&set), B_OK);
	}
}

// A writer of the plain format (length and message at the head, nothing
// else) that writes over a file the store saved: its whole saves load, and
// one cut short loads as damaged, never as the store's older generation.
TEST_F(JournalTest, APlainWritersSaveIsTakenAndItsTornSaveIsDamaged)
{
	// Generations of several pages, so that a save can be cut inside.
	auto large = [](int32 generation) {
		BMessage message = Generation(generation);
		message.AddString("more", std::string(9000, (char)('A' + generation % 26)).c_str());
		return message;
	};
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &set), B_OK);
	for (int32 generation : {0, 1}) {
		*PREFGetMessage(set) = large(generation);
		ASSERT_EQ(PREFSaveSet(set), B_OK);
	}
	ASSERT_EQ(PREFDisposeSet(&set), B_OK);
	const std::string saved = ReadFile(Path());

	const std::string whole = SetFileBytes(large(100));
	const std::string next = SetFileBytes(large(200));
	// The plain writer writes from offset 0 and does not cut the file.
	auto over = [](std::string file, const std::string& head) {
		if (file.size() < head.size())
			file.resize(head.size(), '\0');
		return file.replace(0, head.size(), head);
	};
	std::string afterWhole = over(saved, whole);
	const std::pair<const char*, std::pair<std::string, int32>> cases[] = {
		{"its save whole", {afterWhole, 100}},
		{"its next save cut after the first page", {over(afterWhole, next.substr(0, 4096)), -1}},
		{"its next save with only a later page there",
			{over(afterWhole, std::string(afterWhole, 0, 4096) + next.substr(4096, 4096)), -1}},
		{"its first save cut after the first page", {over(saved, whole.substr(0, 4096)), -1}},
	};
	for (const auto& [what, file] : cases) {
		SCOPED_TRACE(what);
		WriteFile(Path(), file.first);
		EXPECT_EQ(LoadedGeneration(), file.second);
	}
}

// Saves made by the crash driver, killed at one of their operations or
// with one failing, and what loads afterwards. Operations of a save are
// counted from 0 (see tests/prefs/worker/CrashDriver.cpp).
class JournalFaultThreaded : public PrefsTest {
protected:
	std::vector<std::string> Driver(std::vector<std::string> arguments)
	{
		arguments.insert(arguments.begin(), PREFS_CRASH_DRIVER);
		return arguments;
	}

	std::string Path() const { return fConfig.SetPath("app", "set"); }

	void Run(std::vector<std::string> arguments)
	{
		ChildResult result = ChildProcess::Run(Driver(arguments), {}, 60000);
		ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
	}

	// The generation that loads, whole, or -1.
	int32 Loaded()
	{
		ChildResult loaded = ChildProcess::Run(Driver({"load"}));
		int32 generation = -1;
		if (sscanf(loaded.out.c_str(), "gen %d whole", &generation) != 1)
			return -1;
		return generation;
	}

	// Establishes a file of `saves` generations, and keeps its bytes.
	void Establish(int saves)
	{
		unlink(Path().c_str());
		Run({"die", "1000000", "0", std::to_string(saves)});
		fBase = ReadFile(Path());
		fBaseGeneration = saves;
	}

	void Restore() { ASSERT_TRUE(WriteFile(Path(), fBase)); }

	std::string fBase;
	int32 fBaseGeneration = 0;
};

// Killed at every operation of a save that changes a few bytes (in place)
// and of one that grows the head past its room (the file reorganised),
// writing nothing, part or all of the operation.
TEST_F(JournalFaultThreaded, AKilledSaveLoadsTheOldGenerationOrTheNew)
{
	for (int saves : {3, 4}) {
		Establish(saves);
		for (int operation = 0; operation < 10; operation++) {
			for (long keep : {0L, 1L, 2L, 10L, -1L}) {
				SCOPED_TRACE("after " + std::to_string(saves) + " saves, killed at operation "
					+ std::to_string(operation) + " keeping " + std::to_string(keep) + " pages");
				Restore();
				Run({"die", std::to_string(operation), std::to_string(keep), "1"});
				int32 loaded = Loaded();
				EXPECT_TRUE(loaded == saves || loaded == saves + 1) << loaded;
			}
		}
	}
}

// A save whose file call fails, whichever it is (its record, its slot,
// its sync, a cut of the file, the head's own write), reports the failure,
// and the file loads as before or, once its record was on the disk, as the
// new content; the next save works.
TEST_F(JournalFaultThreaded, EveryFailingWriteIsReportedAndLosesNothing)
{
	for (int saves : {3, 4}) {
		Establish(saves);
		int firstUnfailed = -1;
		for (int operation = 0; operation < 12; operation++) {
			SCOPED_TRACE("after " + std::to_string(saves) + " saves, operation "
				+ std::to_string(operation) + " failing");
			Restore();
			ChildResult result = ChildProcess::Run(Driver({"fail", std::to_string(operation),
				std::to_string(EIO), "1"}));
			ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
			std::string expected = "save " + std::to_string(saves + 1) + " ";
			ASSERT_EQ(result.out.rfind(expected, 0), 0u) << result.out;
			bool failed = result.out.find("No error") == std::string::npos;
			if (!failed && firstUnfailed < 0)
				firstUnfailed = operation;
			// Past the save's last call, nothing fails.
			EXPECT_TRUE(failed == (firstUnfailed < 0)) << result.out;
			int32 loaded = Loaded();
			EXPECT_TRUE(loaded == saves || loaded == saves + 1) << loaded;
			Run({"die", "1000000", "0", "1"});
			EXPECT_EQ(Loaded(), loaded + 1) << "the next save";
		}
		EXPECT_GE(firstUnfailed, 4) << "a save makes a record, a slot, a sync and a head";
	}
}

// Two faults in a row: a first save cut short (killed while it wrote the
// head, or its head write failing), then a save by a process that had loaded
// the set before the first, killed at each of its operations. Nothing older
// than the last save that returned may load, and a save after both works.
struct DoubleFault {
	const char* what;
	// The first save's fault: the driver's mode and arguments.
	std::vector<std::string> first;
	// Whether the first save returned B_OK.
	bool firstReturned;
};

TEST_F(JournalFaultThreaded, TwoFaultsInARowLoseNothing)
{
	const DoubleFault faults[] = {
		{"killed in its head write", {"die", "3", "1", "1"}, false},
		{"killed after two pages of its head", {"die", "3", "2", "1"}, false},
		{"killed before its sync", {"die", "2", "0", "1"}, false},
		{"killed after its record", {"die", "1", "-1", "1"}, false},
		{"its head write failing", {"fail", "3", std::to_string(EIO), "1"}, false},
		{"its record write failing", {"fail", "0", std::to_string(ENOSPC), "1"}, false},
	};
	const std::string signal = fConfig.In("go");
	for (int saves : {4, 5}) {
		Establish(saves);
		for (const DoubleFault& fault : faults) {
			for (int operation = 0; operation < 9; operation++) {
				for (long keep : {1L, -1L}) {
					SCOPED_TRACE("after " + std::to_string(saves) + " saves, the first save "
						+ fault.what + ", the second killed at operation "
						+ std::to_string(operation) + " keeping " + std::to_string(keep)
						+ " pages");
					Restore();
					unlink(signal.c_str());
					ChildProcess later(Driver({"later", signal, "1", std::to_string(operation),
						std::to_string(keep)}));
					ASSERT_TRUE(later.Start());
					std::string line;
					ASSERT_TRUE(later.ReadLine(&line, 20000));
					ASSERT_EQ(line, "loaded");
					Run(fault.first);
					ASSERT_TRUE(WriteFile(signal, ""));
					ChildResult result = later.Wait(60000);
					ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

					// The second saver's generations are 1000 past the one it
					// loaded.
					int32 floor = fault.firstReturned ? saves + 1 : saves;
					int32 loaded = Loaded();
					EXPECT_TRUE(loaded == floor || loaded == saves + 1 || loaded == saves + 1000)
						<< loaded;
					Run({"die", "1000000", "0", "1"});
					EXPECT_EQ(Loaded(), loaded + 1) << "a save after both faults";
				}
			}
		}
	}
}

} // namespace
