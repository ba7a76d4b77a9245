// Settings sets and their file: what loads, what a reload and a save do with
// the bytes on disk, sharing, disposal and removal.
#include "PrefsTest.h"

#include <Message.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs each test against a handle opened for the application "app" and checks three things side by
// side: the status a call returns, the record in memory and the bytes on disk. Tests write a file
// or load a set, change it through the PREF calls or through its message, then read the file back
// to see what was written. SetUp opens fHandle and TearDown expects to shut it down, so a test
// that calls PREFShutdown itself must call PREFInit again before it ends. Loads of one name share
// a counted record, so each successful load needs its own release.
class SetFileTest : public PrefsTest {
protected:
	void SetUp() override { ASSERT_EQ(PREFInit("app", &fHandle), B_OK); }

	void TearDown() override
	{
		EXPECT_EQ(PREFShutdown(fHandle), B_OK);
		PrefsTest::TearDown();
	}

	std::string Path(const char* name, bool user = true) const
	{
		// The user flag picks the tree: the same name with true and with false gives two different
		// files.
		return fConfig.SetPath("app", name, user);
	}

	static int32 CountEntries(_PREFSet* set)
	{
		// Counts distinct names, not values: a name that holds several values counts once.
		return PREFGetMessage(set)->CountNames(B_ANY_TYPE);
	}

	static BMessage TwoEntries()
	{
		BMessage message;
		message.AddInt32("width", 640);
		message.AddString("title", "Vistrel");
		return message;
	}

	static std::string Length(int32 length)
	{
		// A set file starts with a 4-byte length in the machine's own byte order, followed by the
		// flattened message. Copying the raw bytes of the int32 gives that head, so a test can
		// announce a length that doesn't match what follows.
		return std::string((const char*)&length, sizeof(length));
	}

	_PREFHandle* fHandle = nullptr;
};

// What a load and a reload make of a file's bytes.
struct FileCase {
	const char* what;
	std::string bytes;
	// A row whose load isn't B_OK leaves the loop before the entry count and the reload, so its
	// last two values are not read.
	status_t load;
	int32 entries;
	// Differs from load for files with no content yet: a load takes them as an empty set, while a
	// reload reports B_ERROR.
	status_t reload;
};

TEST_F(SetFileTest, LoadAndReloadTellShortAndBrokenFilesApart)
{
	std::string whole = SetFileBytes(TwoEntries());
	// Counts the bytes after the 4-byte head. Announcing body + 1 therefore asks for exactly one
	// byte more than the file holds, the smallest overrun.
	int32 body = LengthOf(whole);
	// Files of 1 to 3 bytes can't hold the 4-byte length and count as empty, not as damaged. In
	// the unflatten row "garbage!" is exactly the 8 bytes announced, so the length is right and
	// the content itself is what fails. The old-tail row loads its 2 entries because the length
	// says where the message ends.
	const FileCase cases[] = {
		{"one byte", std::string(1, '\x07'), B_OK, 0, B_ERROR},
		{"two bytes", std::string(2, '\x07'), B_OK, 0, B_ERROR},
		{"three bytes", std::string(3, '\x07'), B_OK, 0, B_ERROR},
		{"length beyond the body", Length(body + 1) + whole.substr(4), B_BAD_DATA, 0, B_OK},
		{"length far beyond the file", Length(0x7fffffff) + "abc", B_BAD_DATA, 0, B_OK},
		{"body that does not unflatten", Length(8) + "garbage!", B_BAD_DATA, 0, B_OK},
		{"negative length", Length(-5) + "abcdefgh", B_BAD_DATA, 0, B_OK},
		// A file made longer before its first content was written (a crash
		// may leave it so) holds no set yet, as a short one does.
		{"a length of 0", Length(0), B_OK, 0, B_ERROR},
		{"a length of 0 and zeros", std::string(600, '\0'), B_OK, 0, B_ERROR},
		{"whole message", whole, B_OK, 2, B_OK},
		{"whole message with an old tail", whole + "old tail bytes", B_OK, 2, B_OK},
	};
	for (const FileCase& fileCase : cases) {
		SCOPED_TRACE(fileCase.what);
		WriteFile(Path("set"), fileCase.bytes);
		// Starts as a non-null value that is never dereferenced, so finding null after a failed
		// load proves that the call cleared it.
		_PREFSet* set = reinterpret_cast<_PREFSet*>(0x1);
		ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &set), fileCase.load);
		if (fileCase.load != B_OK) {
			EXPECT_EQ(set, nullptr);
			// A failed load must not leave a half-made record in the handle's list.
			EXPECT_EQ(fHandle->fSets, nullptr);
			EXPECT_EQ(ReadFile(Path("set")), fileCase.bytes) << "a failed load wrote";
			continue;
		}
		EXPECT_EQ(CountEntries(set), fileCase.entries);
		EXPECT_EQ(PREFReloadSet(set), fileCase.reload);
		// Releases the last reference, so the next round's load of "set" can't be handed this
		// round's record.
		EXPECT_EQ(PREFDisposeSet(&set), B_OK);
		EXPECT_EQ(ReadFile(Path("set")), fileCase.bytes) << "a load or reload wrote";
	}
}

TEST_F(SetFileTest, MissingFileLoadsEmptyAndSavesTheEmptyMessage)
{
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "fresh", true, &set), B_OK);
	EXPECT_EQ(CountEntries(set), 0);
	// The load itself creates the file, with no bytes at all; even the length is first written by
	// a save.
	EXPECT_TRUE(Exists(Path("fresh")));
	EXPECT_EQ(ReadFile(Path("fresh")), "");

	ASSERT_EQ(PREFSaveSet(set), B_OK);
	std::string head = SetFileBytes(BMessage());
	// Compares just the head, because a set file may be longer than its content; the length in
	// front bounds what a load reads.
	EXPECT_EQ(ReadFile(Path("fresh")).substr(0, head.size()), head);
	EXPECT_EQ(PREFDisposeSet(&set), B_OK);
}

// First saves an entry of 2000 bytes, then a message with one 4-byte entry. Whatever remains of
// the longer content behind the new one must not matter: the load afterwards finds "small" and not
// "big".
TEST_F(SetFileTest, SmallerSaveWritesTheNewContentAtTheHead)
{
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &set), B_OK);
	std::string big(2000, 'b');
	ASSERT_EQ(PREFSetData(set, "big", big.data(), big.size(), B_RAW_TYPE), B_OK);
	ASSERT_EQ(PREFSaveSet(set), B_OK);

	ASSERT_EQ(PREFDelete(set, "big"), B_OK);
	int32 small = 7;
	ASSERT_EQ(PREFSetData(set, "small", &small, sizeof(small), B_INT32_TYPE), B_OK);
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	std::string expected = SetFileBytes(*PREFGetMessage(set));
	EXPECT_EQ(ReadFile(Path("set")).substr(0, expected.size()), expected);
	EXPECT_EQ(PREFDisposeSet(&set), B_OK);

	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &set), B_OK);
	EXPECT_EQ(CountEntries(set), 1);
	const void* data;
	ssize_t size;
	type_code type;
	EXPECT_EQ(PREFGetData(set, "small", &data, &size, &type), B_OK);
	EXPECT_EQ(PREFGetData(set, "big", &data, &size, &type), PREF_NOT_FOUND);
	EXPECT_EQ(PREFDisposeSet(&set), B_OK);
}

// A save writes the file it found: its mode, its node and its other links
// stay, and nothing is left beside it.
TEST_F(SetFileTest, SaveKeepsTheFileItsModeAndItsLinks)
{
	_PREFSet* set = nullptr;
	// The load also makes the missing directory "dir", which the hard link below needs.
	ASSERT_EQ(PREFLoadSet(fHandle, "dir/private", true, &set), B_OK);
	ASSERT_EQ(chmod(Path("dir/private").c_str(), 0600), 0);
	std::string linked = fConfig.AppDir("app") + "/dir/linked";
	ASSERT_EQ(link(Path("dir/private").c_str(), linked.c_str()), 0);
	struct stat before;
	ASSERT_EQ(stat(Path("dir/private").c_str(), &before), 0);

	*PREFGetMessage(set) = TwoEntries();
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	struct stat after;
	ASSERT_EQ(stat(Path("dir/private").c_str(), &after), 0);
	// The same inode shows that the save wrote in place. Writing a new file and renaming it over
	// the old one would change the inode and leave the name "linked" with the old content.
	EXPECT_EQ(after.st_ino, before.st_ino);
	// The mask drops the file type bits and keeps the permission, set-id and sticky bits.
	EXPECT_EQ(after.st_mode & 07777, 0600u);
	EXPECT_EQ(after.st_nlink, 2u);
	EXPECT_EQ(ReadFile(linked), ReadFile(Path("dir/private")));
	// A temporary file left by the save would appear here as a third name.
	EXPECT_EQ(DirectoryEntries(fConfig.AppDir("app") + "/dir"),
		(std::vector<std::string>{"linked", "private"}));
	EXPECT_EQ(PREFDisposeSet(&set), B_OK);
}

TEST_F(SetFileTest, SaveThroughASymbolicLinkWritesTheFileItNames)
{
	std::string elsewhere = fConfig.Root() + "/dotfiles/settings";
	WriteFile(elsewhere, SetFileBytes(TwoEntries()));
	// Its one use is to make the application's directory, which PREFInit doesn't create and
	// symlink needs.
	WriteFile(Path("placeholder"), "");
	ASSERT_EQ(symlink(elsewhere.c_str(), Path("linked").c_str()), 0);

	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "linked", true, &set), B_OK);
	EXPECT_EQ(CountEntries(set), 2);
	int32 value = 9;
	ASSERT_EQ(PREFSetData(set, "added", &value, sizeof(value), B_INT32_TYPE), B_OK);
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	struct stat info;
	// lstat looks at the link itself; stat would follow it and report a regular file even if the
	// link were intact.
	ASSERT_EQ(lstat(Path("linked").c_str(), &info), 0);
	EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the save replaced the link";
	std::string expected = SetFileBytes(*PREFGetMessage(set));
	EXPECT_EQ(ReadFile(elsewhere).substr(0, expected.size()), expected);
	// Nothing may be left beside the link's target either.
	EXPECT_EQ(DirectoryEntries(fConfig.Root() + "/dotfiles"),
		std::vector<std::string>{"settings"});
	EXPECT_EQ(PREFDisposeSet(&set), B_OK);
}

TEST_F(SetFileTest, SavedEntriesSurviveTheHandle)
{
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "settings", true, &set), B_OK);
	*PREFGetMessage(set) = TwoEntries();
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	// The set is still loaded at this point. Its pointer must not be used again until the load
	// below overwrites it.
	ASSERT_EQ(PREFShutdown(fHandle), B_OK);

	// Stores the new handle in fHandle, so that TearDown shuts down a live one.
	ASSERT_EQ(PREFInit("app", &fHandle), B_OK);
	ASSERT_EQ(PREFLoadSet(fHandle, "settings", true, &set), B_OK);
	int32 width = 0;
	EXPECT_EQ(PREFGetMessage(set)->FindInt32("width", &width), B_OK);
	EXPECT_EQ(width, 640);
	EXPECT_EQ(PREFDisposeSet(&set), B_OK);
}

// Two loads from the user tree give one record with a count of 2; the load of the same name from
// the common tree gives a separate record with a count of 1.
TEST_F(SetFileTest, SameNameSharesARecordPerTree)
{
	_PREFSet* first = nullptr;
	_PREFSet* second = nullptr;
	_PREFSet* common = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &first), B_OK);
	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &second), B_OK);
	ASSERT_EQ(PREFLoadSet(fHandle, "set", false, &common), B_OK);
	EXPECT_EQ(first, second);
	EXPECT_EQ(first->fRefCount, 2);
	EXPECT_NE(first, common);
	EXPECT_EQ(common->fRefCount, 1);
	EXPECT_EQ(PREFDisposeSet(&first), B_OK);
	EXPECT_EQ(PREFDisposeSet(&second), B_OK);
	EXPECT_EQ(PREFDisposeSet(&common), B_OK);
}

TEST_F(SetFileTest, DisposeCountsDownAndTheLastFreesWithoutWriting)
{
	_PREFSet* first = nullptr;
	_PREFSet* second = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &first), B_OK);
	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &second), B_OK);
	int32 value = 1;
	ASSERT_EQ(PREFSetData(first, "unsaved", &value, sizeof(value), B_INT32_TYPE), B_OK);

	// Keeps the address for the checks below, whatever the disposal does to the caller's pointer.
	_PREFSet* kept = first;
	EXPECT_EQ(PREFDisposeSet(&first), B_OK);
	// While references remain, the count drops from 2 to 1 and the caller's pointer stays as it
	// was. The disposal that takes the count to 0 sets its caller's pointer to null.
	EXPECT_EQ(first, kept);
	EXPECT_EQ(kept->fRefCount, 1);
	EXPECT_EQ(fHandle->fSets, kept);

	EXPECT_EQ(PREFDisposeSet(&second), B_OK);
	EXPECT_EQ(second, nullptr);
	EXPECT_EQ(fHandle->fSets, nullptr);
	// Still the empty file that the first load made: the unsaved entry is dropped with the record.
	EXPECT_EQ(ReadFile(Path("set")), "");

	// The pointer is null since the last disposal, so a repeated call through the same variable is
	// refused.
	EXPECT_EQ(PREFDisposeSet(&second), B_BAD_VALUE);
}

TEST_F(SetFileTest, RemoveRefusesASharedSetAndDeletesTheFileOfTheLast)
{
	_PREFSet* first = nullptr;
	_PREFSet* second = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "dir/set", true, &first), B_OK);
	ASSERT_EQ(PREFLoadSet(fHandle, "dir/set", true, &second), B_OK);
	*PREFGetMessage(first) = TwoEntries();
	ASSERT_EQ(PREFSaveSet(first), B_OK);

	// With a count of 2 the removal is refused before it touches anything: both the count and the
	// file stay.
	EXPECT_EQ(PREFRemoveSet(first), PREF_IN_USE);
	EXPECT_EQ(first->fRefCount, 2);
	EXPECT_TRUE(Exists(Path("dir/set")));

	ASSERT_EQ(PREFDisposeSet(&second), B_OK);
	EXPECT_EQ(PREFRemoveSet(first), B_OK);
	EXPECT_FALSE(Exists(Path("dir/set")));
	// The removal deletes the file but keeps its directory, even though that is now empty.
	EXPECT_TRUE(IsDirectory(fConfig.AppDir("app") + "/dir"));
	EXPECT_EQ(fHandle->fSets, nullptr);

	// PREFRemoveSet takes the pointer by value and can't clear it, so this load replaces the stale
	// value. The new set starts empty: the two saved entries went with the file.
	ASSERT_EQ(PREFLoadSet(fHandle, "dir/set", true, &first), B_OK);
	EXPECT_EQ(CountEntries(first), 0);
	EXPECT_EQ(PREFDisposeSet(&first), B_OK);
}

TEST_F(SetFileTest, DirectoryInTheWayFailsWithWhatOpenSaid)
{
	_PREFSet* longer = nullptr;
	// Loading "name/longer" makes "name" a directory, so opening "name" as a set file has to fail.
	ASSERT_EQ(PREFLoadSet(fHandle, "name/longer", true, &longer), B_OK);
	_PREFSet* shorter = reinterpret_cast<_PREFSet*>(0x1);
	EXPECT_EQ(PREFLoadSet(fHandle, "name", true, &shorter), B_IS_A_DIRECTORY);
	EXPECT_EQ(shorter, nullptr);
	EXPECT_EQ(PREFDisposeSet(&longer), B_OK);
}

TEST_F(SetFileTest, NameLeavingTheApplicationsDirectoryIsRefusedAndCreatesNothing)
{
	// A part that is exactly ".." is refused even where the path would stay inside, as in
	// "a/../b". The refusal comes before any directory is made, which is why the application's
	// directory must still be missing after each name.
	for (const char* name : {"..", "../escape", "a/../b", "a/..", "x/../../escape"}) {
		SCOPED_TRACE(name);
		_PREFSet* set = reinterpret_cast<_PREFSet*>(0x1);
		EXPECT_EQ(PREFLoadSet(fHandle, name, true, &set), B_BAD_VALUE);
		EXPECT_EQ(set, nullptr);
		EXPECT_FALSE(Exists(fConfig.AppDir("app")));
		EXPECT_FALSE(Exists(fConfig.UserSettings() + "/escape"));
	}
	// Dots are refused as a whole part, not as a substring: "..a" and "a/..b" are ordinary names.
	for (const char* name : {"..a", "a..", "...", "a/..b"}) {
		SCOPED_TRACE(name);
		_PREFSet* set = nullptr;
		EXPECT_EQ(PREFLoadSet(fHandle, name, true, &set), B_OK);
		EXPECT_EQ(PREFDisposeSet(&set), B_OK);
	}
}

// Empty parts and "." parts are dropped before the lookup, so ".//sub/a/." becomes "sub/a", and a
// leading slash still means a path below the application's directory. The set held in plain stays
// loaded throughout, so each spelling must find that record.
TEST_F(SetFileTest, EverySpellingOfANameIsOneSet)
{
	_PREFSet* plain = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "sub/a", true, &plain), B_OK);
	for (const char* spelling :
		{"sub//a", "./sub/a", "sub/./a", "sub/a/", "/sub/a", ".//sub/a/."}) {
		SCOPED_TRACE(spelling);
		_PREFSet* set = nullptr;
		ASSERT_EQ(PREFLoadSet(fHandle, spelling, true, &set), B_OK);
		EXPECT_EQ(set, plain);
		int32 value = 1;
		// Uses the spelling as the entry's name, so the six rounds add six different entries. A
		// spelling with a record of its own would leave plain with fewer than 6.
		ASSERT_EQ(PREFSetData(set, spelling, &value, sizeof(value), B_INT32_TYPE), B_OK);
		ASSERT_EQ(PREFSaveSet(set), B_OK);
		EXPECT_EQ(PREFDisposeSet(&set), B_OK);
	}
	// Each round raised the count to 2 and released it again.
	EXPECT_EQ(plain->fRefCount, 1);
	EXPECT_EQ(CountEntries(plain), 6) << "saves through two spellings lost entries";
	EXPECT_EQ(std::string(plain->fPath), Path("sub/a"));
	EXPECT_EQ(PREFDisposeSet(&plain), B_OK);
	EXPECT_EQ(DirectoryEntries(fConfig.AppDir("app")), std::vector<std::string>{"sub"});
}

// Once "." and empty parts are dropped, a name such as "./." has nothing left that could name a
// file.
TEST_F(SetFileTest, NameWithoutAPartIsRefused)
{
	for (const char* name : {"", ".", "/", "//", "./", "./."}) {
		SCOPED_TRACE(name);
		_PREFSet* set = reinterpret_cast<_PREFSet*>(0x1);
		EXPECT_EQ(PREFLoadSet(fHandle, name, true, &set), B_BAD_VALUE);
		EXPECT_EQ(set, nullptr);
		EXPECT_FALSE(Exists(fConfig.AppDir("app")));
	}
}

// Another program removed the application's sets and directories: a
// release writes nothing back, a reload says the file is gone, and the
// next load makes what it needs again, although the handle had made the
// directories before.
TEST_F(SetFileTest, ReleasesAfterARemovalCreateNothingAndTheNextLoadRemakes)
{
	_PREFSet* first = nullptr;
	_PREFSet* second = nullptr;
	_PREFSet* kept = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "dir/first", true, &first), B_OK);
	ASSERT_EQ(PREFLoadSet(fHandle, "dir/second", true, &second), B_OK);
	ASSERT_EQ(PREFLoadSet(fHandle, "kept", true, &kept), B_OK);
	*PREFGetMessage(first) = TwoEntries();
	ASSERT_EQ(PREFSaveSet(first), B_OK);
	std::error_code ignored;
	// The error_code overload doesn't throw. A failed removal shows up in the next check, which
	// expects the file to be gone.
	std::filesystem::remove_all(fConfig.AppDir("app") + "/dir", ignored);

	// Unlike a load, a reload doesn't create a missing file; it fails and leaves the two entries
	// in memory.
	EXPECT_EQ(PREFReloadSet(first), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(CountEntries(first), 2);
	EXPECT_EQ(PREFDisposeSet(&first), B_OK);
	EXPECT_FALSE(Exists(fConfig.AppDir("app") + "/dir")) << "a release made the directory";

	ASSERT_EQ(PREFLoadSet(fHandle, "dir/third", true, &first), B_OK);
	EXPECT_TRUE(Exists(Path("dir/third")));
	EXPECT_EQ(PREFDisposeSet(&first), B_OK);

	ASSERT_EQ(unlink(Path("kept").c_str()), 0);
	EXPECT_EQ(PREFDisposeSet(&kept), B_OK);
	// "dir/second" is still loaded here, and the load of "dir/third" has made its directory again.
	// A shutdown that wrote sets back could therefore succeed, and the check below would see the
	// file.
	EXPECT_EQ(PREFShutdown(fHandle), B_OK);
	EXPECT_FALSE(Exists(Path("kept"))) << "a release made the file";
	EXPECT_FALSE(Exists(Path("dir/second"))) << "the shutdown made the file";
	// TearDown expects a handle that it can shut down.
	ASSERT_EQ(PREFInit("app", &fHandle), B_OK);
}

TEST_F(SetFileTest, RemoveOfASetWhoseFileIsGoneFreesTheSetAndSucceeds)
{
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &set), B_OK);
	ASSERT_EQ(unlink(Path("set").c_str()), 0);
	// A file that is already gone counts as removed, so the call still takes the record off the
	// handle's list.
	EXPECT_EQ(PREFRemoveSet(set), B_OK);
	EXPECT_EQ(fHandle->fSets, nullptr);
	EXPECT_FALSE(Exists(Path("set")));
}

TEST_F(SetFileTest, FailedReloadKeepsTheEntries)
{
	WriteFile(Path("set"), SetFileBytes(TwoEntries()));
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &set), B_OK);
	// The 8 announced bytes are all there, so the reload gets as far as the content before it
	// fails.
	WriteFile(Path("set"), Length(8) + "garbage!");
	EXPECT_NE(PREFReloadSet(set), B_OK);
	EXPECT_EQ(CountEntries(set), 2);
	EXPECT_EQ(PREFDisposeSet(&set), B_OK);
}

// A client may hold the BMessage pointer across a reload, so the object must stay the same while
// its content changes. The result has 2 entries, not 3: a reload replaces, it doesn't merge.
TEST_F(SetFileTest, ReloadReplacesTheEntriesInTheSameMessage)
{
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &set), B_OK);
	BMessage* message = PREFGetMessage(set);
	int32 value = 3;
	ASSERT_EQ(PREFSetData(set, "unsaved", &value, sizeof(value), B_INT32_TYPE), B_OK);
	WriteFile(Path("set"), SetFileBytes(TwoEntries()));

	ASSERT_EQ(PREFReloadSet(set), B_OK);
	EXPECT_EQ(PREFGetMessage(set), message);
	EXPECT_EQ(CountEntries(set), 2);
	EXPECT_FALSE(message->HasData("unsaved", B_INT32_TYPE));
	EXPECT_EQ(PREFDisposeSet(&set), B_OK);
}

TEST_F(SetFileTest, NullArgumentsAreRefused)
{
	_PREFSet* set = nullptr;
	EXPECT_EQ(PREFLoadSet(fHandle, "set", true, nullptr), B_BAD_VALUE);
	EXPECT_EQ(PREFLoadSet(fHandle, nullptr, true, &set), B_BAD_VALUE);
	EXPECT_EQ(PREFLoadSet(nullptr, "set", true, &set), B_BAD_VALUE);
	EXPECT_EQ(PREFDisposeSet(nullptr), B_BAD_VALUE);
	// Here the address is valid but the set it points to is null, which is refused as well.
	EXPECT_EQ(PREFDisposeSet(&set), B_BAD_VALUE);
	EXPECT_EQ(PREFRemoveSet(nullptr), B_BAD_VALUE);
	EXPECT_EQ(PREFSaveSet(nullptr), B_BAD_VALUE);
	EXPECT_EQ(PREFReloadSet(nullptr), B_BAD_VALUE);
	EXPECT_EQ(PREFListen(
				  nullptr, [](_PREFSet*, void*) {}, nullptr),
		B_BAD_VALUE);
	EXPECT_EQ(PREFGetMessage(nullptr), nullptr);

	ASSERT_EQ(PREFLoadSet(fHandle, "set", true, &set), B_OK);
	const void* data;
	ssize_t size;
	type_code type;
	int32 value = 3;
	// Gives the refused calls below an entry that they could damage; the last PREFGetData checks
	// that it is still there.
	ASSERT_EQ(PREFSetData(set, "value", &value, sizeof(value), B_INT32_TYPE), B_OK);
	EXPECT_EQ(PREFGetData(set, "value", nullptr, &size, &type), B_BAD_VALUE);
	EXPECT_EQ(PREFGetData(set, "value", &data, nullptr, &type), B_BAD_VALUE);
	EXPECT_EQ(PREFGetData(set, "value", &data, &size, nullptr), B_BAD_VALUE);
	EXPECT_EQ(PREFGetData(set, nullptr, &data, &size, &type), B_BAD_VALUE);
	EXPECT_EQ(PREFGetData(nullptr, "value", &data, &size, &type), B_BAD_VALUE);
	EXPECT_EQ(PREFSetData(nullptr, "value", &value, sizeof(value), B_INT32_TYPE), B_BAD_VALUE);
	EXPECT_EQ(PREFSetData(set, nullptr, &value, sizeof(value), B_INT32_TYPE), B_BAD_VALUE);
	EXPECT_EQ(PREFSetData(set, "value", nullptr, sizeof(value), B_INT32_TYPE), B_BAD_VALUE);
	EXPECT_EQ(PREFDelete(nullptr, "value"), B_BAD_VALUE);
	EXPECT_EQ(PREFDelete(set, nullptr), B_BAD_VALUE);
	EXPECT_EQ(PREFGetData(set, "value", &data, &size, &type), B_OK)
		<< "a refused call changed the set";
	EXPECT_EQ(PREFDisposeSet(&set), B_OK);
}

// Uses TEST and not the fixture, so no PREFInit has run for it. Even a null set gives
// PREF_NOT_INITIALIZED here and not B_BAD_VALUE: the state of the library is checked before the
// arguments.
TEST(SetFileWithoutStore, CallsGiveNotInitialized)
{
	TemporaryHome config;
	_PREFHandle stranger = {};
	// The name is a string literal, so nothing may write to it or free it. This hand-made handle
	// must not go to PREFShutdown.
	stranger.fName = const_cast<char*>("app");
	_PREFSet* set = nullptr;
	EXPECT_EQ(PREFLoadSet(&stranger, "set", true, &set), PREF_NOT_INITIALIZED);
	EXPECT_EQ(set, nullptr);
	EXPECT_EQ(PREFSaveSet(nullptr), PREF_NOT_INITIALIZED);
	EXPECT_EQ(PREFReloadSet(nullptr), PREF_NOT_INITIALIZED);
}

} // namespace
