// The journal record that a save appends past the end of a set's file
// before it writes the file's head: what a load makes of a file that a
// save left at each of its steps, and how large files grow.
#include "PrefsTest.h"

#include <Message.h>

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

	// A journal record as a save appends it: the content, then its length,
	// a zero word and "PREFJRNL".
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

// The file as a save of generation 2 over generation 1 leaves it when it
// is cut short at each step, and the generation that must load.
struct StepCase {
	const char* what;
	int32 loads;
	bool headRestored;
};

TEST_F(JournalTest, ASaveCutShortAtAnyStepLoadsOneWholeGeneration)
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

} // namespace
