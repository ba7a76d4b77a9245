// Damaged set files and the flags of PREFLoadSetEtc: damage is reported,
// never passed off as an empty set, and the damaged file stays as it was
// until it is removed; a load of existing sets creates nothing.
#include "PrefsTest.h"

#include <Message.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the store on a temporary configuration and writes set files directly, past the library, to
// control their exact bytes. The tests then compare the load's status, the set's record and the
// file on disk.
class LoadFlagsTest : public PrefsTest {
protected:
	void SetUp() override { ASSERT_EQ(PREFInit("app", &fHandle), B_OK); }

	void TearDown() override
	{
		// The store is shut down before the base class cleans up, and B_OK is expected even after
		// the failed loads of a test.
		EXPECT_EQ(PREFShutdown(fHandle), B_OK);
		PrefsTest::TearDown();
	}

	std::string Path(const char* name) const { return fConfig.SetPath("app", name); }

	static int32 CountEntries(_PREFSet* set)
	{
		// Counts distinct names, not values: the three fields of GoodFile give 3, and an empty set
		// gives 0.
		return PREFGetMessage(set)->CountNames(B_ANY_TYPE);
	}

	// A sound set file of a few entries.
	static std::string GoodFile()
	{
		BMessage message;
		message.AddInt32("width", 640);
		message.AddString("title", "Vistrel");
		message.AddFloat("ratio", 1.5f);
		return SetFileBytes(message);
	}

	// Every copy of the good file cut short at 4 bytes or more, and every
	// copy with a single bit flipped.
	static std::vector<std::string> DamagedCopies()
	{
		std::string good = GoodFile();
		std::vector<std::string> copies;
		// Shorter copies are left out because they are not damage: a file of 0 to 3 bytes loads as
		// a new, empty set.
		for (size_t length = 4; length < good.size(); length++)
			copies.push_back(good.substr(0, length));
		for (size_t bit = 0; bit < good.size() * 8; bit++) {
			std::string flipped = good;
			// Bit 19, for example, is in byte 19 / 8 = 2 and has the mask 1 << 3 = 8.
			flipped[bit / 8] ^= (char)(1 << (bit % 8));
			copies.push_back(flipped);
		}
		return copies;
	}

	_PREFHandle* fHandle = nullptr;
};

TEST_F(LoadFlagsTest, EveryTruncationAndBitFlipFailsTheLoadAndLeavesTheFile)
{
	std::vector<std::string> copies = DamagedCopies();
	// A file of n bytes gives n - 4 cut copies and 8n flipped ones. More than 600 copies thus
	// means a file of at least 68 bytes, and the loop below cannot pass by having nothing to do.
	ASSERT_GT(copies.size(), 600u);
	for (size_t i = 0; i < copies.size(); i++) {
		SCOPED_TRACE(i);
		WriteFile(Path("set"), copies[i]);
		// The pointer starts out non-null so that the check below proves the failed load cleared
		// it.
		_PREFSet* set = reinterpret_cast<_PREFSet*>(0x1);
		ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &set), B_BAD_DATA);
		EXPECT_EQ(set, nullptr);
		// A failed load must not leave a record in the handle's list, where a later load of the
		// same name could find it.
		EXPECT_EQ(fHandle->fSets, nullptr);
		ASSERT_EQ(ReadFile(Path("set")), copies[i]);
	}
}

TEST_F(LoadFlagsTest, ShortFilesAreNewEmptySets)
{
	for (size_t length = 0; length < 4; length++) {
		SCOPED_TRACE(length);
		WriteFile(Path("set"), GoodFile().substr(0, length));
		_PREFSet* set = nullptr;
		ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &set), B_OK);
		EXPECT_EQ(CountEntries(set), 0);
		EXPECT_FALSE(set->fDamaged);
		// Without this, the next round would be handed the record already loaded and would not
		// read the new file.
		EXPECT_EQ(PREFDisposeSet(&set), B_OK);
	}
}

TEST_F(LoadFlagsTest, ReloadOfADamagedFileFailsAndKeepsTheEntries)
{
	WriteFile(Path("set"), GoodFile());
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &set), B_OK);
	std::vector<std::string> copies = DamagedCopies();
	// The step of 7 has no factor in common with the 8 bits of a byte, so the flips that are tried
	// still reach every bit position. The same goes for the step of 5 in the next test.
	for (size_t i = 0; i < copies.size(); i += 7) {
		SCOPED_TRACE(i);
		WriteFile(Path("set"), copies[i]);
		ASSERT_EQ(PREFReloadSet(set), B_BAD_DATA);
		// The three entries come from the sound file loaded first; a failed reload must not clear
		// or partly replace them.
		ASSERT_EQ(CountEntries(set), 3);
		ASSERT_EQ(ReadFile(Path("set")), copies[i]);
	}
	EXPECT_EQ(PREFDisposeSet(&set), B_OK);
}

TEST_F(LoadFlagsTest, DamagedSetIsEmptyRefusesSaveAndReloadAndCanBeRemoved)
{
	std::vector<std::string> copies = DamagedCopies();
	for (size_t i = 0; i < copies.size(); i += 5) {
		SCOPED_TRACE(i);
		WriteFile(Path("set"), copies[i]);
		_PREFSet* set = nullptr;
		ASSERT_EQ(PREFLoadSetEtc(fHandle, "set", true, PREF_LOAD_DAMAGED, &set), B_OK);
		EXPECT_TRUE(set->fDamaged);
		EXPECT_EQ(CountEntries(set), 0);
		// The set is empty in memory, so a save that went through would overwrite the damaged
		// bytes with an empty set.
		EXPECT_EQ(PREFSaveSet(set), B_BAD_DATA);
		EXPECT_EQ(PREFReloadSet(set), B_BAD_DATA);
		EXPECT_EQ(ReadFile(Path("set")), copies[i]) << "a damaged set wrote";

		// A plain load meanwhile is not handed the damaged record.
		_PREFSet* plain = reinterpret_cast<_PREFSet*>(0x1);
		EXPECT_EQ(PREFLoadSet(fHandle, "set", true, &plain), B_BAD_DATA);
		EXPECT_EQ(plain, nullptr);
		// The refused load must not have added a reference to the record that is already open.
		EXPECT_EQ(set->fRefCount, 1);

		// Removal is the way out of the damaged state. It ends the set along with its file, so no
		// dispose follows and the next round starts afresh.
		ASSERT_EQ(PREFRemoveSet(set), B_OK);
		EXPECT_FALSE(Exists(Path("set")));
	}
}

TEST_F(LoadFlagsTest, DamagedFlagLoadsASoundFileAsUsual)
{
	WriteFile(Path("set"), GoodFile());
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSetEtc(fHandle, "set", true, PREF_LOAD_DAMAGED, &set), B_OK);
	EXPECT_FALSE(set->fDamaged);
	EXPECT_EQ(CountEntries(set), 3);
	_PREFSet* plain = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &plain), B_OK);
	// A sound set loaded with the flag is an ordinary record and is shared with plain loads. Two
	// loads gave two references, hence the two disposes.
	EXPECT_EQ(plain, set);
	EXPECT_EQ(PREFSaveSet(set), B_OK);
	EXPECT_EQ(PREFDisposeSet(&plain), B_OK);
	EXPECT_EQ(PREFDisposeSet(&set), B_OK);
}

TEST_F(LoadFlagsTest, DisposingOfADamagedSetLeavesTheFile)
{
	std::string damaged = GoodFile().substr(0, 10);
	WriteFile(Path("set"), damaged);
	_PREFSet* set = nullptr;
	// The flags combine: the file has to exist, and it may be damaged.
	ASSERT_EQ(PREFLoadSetEtc(fHandle, "set", true, PREF_LOAD_DAMAGED | PREF_LOAD_EXISTING, &set),
		B_OK);
	EXPECT_TRUE(set->fDamaged);
	EXPECT_EQ(PREFDisposeSet(&set), B_OK);
	EXPECT_EQ(ReadFile(Path("set")), damaged);
}

TEST_F(LoadFlagsTest, ExistingFlagCreatesNothingAndFindsNothingMissing)
{
	// Neither the application's directory nor the set's.
	_PREFSet* set = reinterpret_cast<_PREFSet*>(0x1);
	EXPECT_EQ(PREFLoadSetEtc(fHandle, "dir/set", true, PREF_LOAD_EXISTING, &set),
		B_ENTRY_NOT_FOUND);
	EXPECT_EQ(set, nullptr);
	EXPECT_FALSE(Exists(fConfig.AppDir("app")));
	// The common tree follows the same rule: the missing directory is reported and not created.
	EXPECT_EQ(PREFLoadSetEtc(fHandle, "set", false, PREF_LOAD_EXISTING, &set), B_ENTRY_NOT_FOUND);
	EXPECT_FALSE(Exists(fConfig.CommonSettings() + "/_LP_app"));

	// The directory but not the file.
	ASSERT_EQ(mkdir(fConfig.AppDir("app").c_str(), 0777), 0);
	EXPECT_EQ(PREFLoadSetEtc(fHandle, "set", true, PREF_LOAD_EXISTING, &set), B_ENTRY_NOT_FOUND);
	EXPECT_TRUE(IsEmptyDirectory(fConfig.AppDir("app")));

	// A part of the name that is a file.
	WriteFile(Path("file"), "");
	// This is told apart from a missing entry, since no set could be created under that name
	// either.
	EXPECT_EQ(PREFLoadSetEtc(fHandle, "file/set", true, PREF_LOAD_EXISTING, &set),
		B_NOT_A_DIRECTORY);

	// The file.
	WriteFile(Path("dir/set"), GoodFile());
	ASSERT_EQ(PREFLoadSetEtc(fHandle, "dir/set", true, PREF_LOAD_EXISTING, &set), B_OK);
	EXPECT_EQ(CountEntries(set), 3);
	EXPECT_EQ(PREFDisposeSet(&set), B_OK);

	// A damaged file, without the flag that admits it.
	WriteFile(Path("dir/set"), GoodFile().substr(0, 9));
	// A damaged file exists, so the status names the damage and not a missing entry.
	EXPECT_EQ(PREFLoadSetEtc(fHandle, "dir/set", true, PREF_LOAD_EXISTING, &set), B_BAD_DATA);
}

TEST_F(LoadFlagsTest, UnknownFlagsAreRefused)
{
	_PREFSet* set = reinterpret_cast<_PREFSet*>(0x1);
	EXPECT_EQ(PREFLoadSetEtc(fHandle, "set", true, 0x4, &set), B_BAD_VALUE);
	// The result is cleared even when the flags are refused, and the check below shows that the
	// refusal comes before any directory is made.
	EXPECT_EQ(set, nullptr);
	EXPECT_FALSE(Exists(fConfig.AppDir("app")));
	EXPECT_EQ(PREFLoadSetEtc(fHandle, "set", true, PREF_LOAD_EXISTING, nullptr), B_BAD_VALUE);
}

TEST_F(LoadFlagsTest, PlainLoadIsTheEtcLoadWithoutFlags)
{
	_PREFSet* etc = nullptr;
	ASSERT_EQ(PREFLoadSetEtc(fHandle, "set", true, 0, &etc), B_OK);
	// Without flags, a missing file is created by the load itself, before any save.
	EXPECT_TRUE(Exists(Path("set")));
	_PREFSet* plain = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &plain), B_OK);
	EXPECT_EQ(plain, etc);
	EXPECT_EQ(PREFDisposeSet(&plain), B_OK);
	EXPECT_EQ(PREFDisposeSet(&etc), B_OK);
}

} // namespace
