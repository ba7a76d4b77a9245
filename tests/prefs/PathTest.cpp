// The directory layout: building set paths, the 1024-byte limit, and
// emptying a tree without leaving it through a link.
#include "PrefsTest.h"

#include <FindDirectory.h>
#include <Path.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks the path functions against a temporary configuration, comparing both the returned text
// and what appears on disk.
class PathTest : public PrefsTest {
protected:
	void SetUp() override { ASSERT_EQ(PREFInit("app", &fHandle), B_OK); }

	void TearDown() override
	{
		EXPECT_EQ(PREFShutdown(fHandle), B_OK);
		PrefsTest::TearDown();
	}

	// Asks the system for the settings directory, so that expected paths follow the temporary
	// home. The last argument has the directory created if it is missing.
	static std::string Base(bool user)
	{
		BPath path;
		find_directory(user ? B_USER_SETTINGS_DIRECTORY : B_COMMON_SETTINGS_DIRECTORY, &path,
			true);
		return path.Path();
	}

	// A set name of short enough components whose whole path, with its
	// NUL, takes exactly `total` bytes in the user tree.
	std::string NameForPathOf(size_t total) const
	{
		// Counts the bytes before the set name: the base, "/_LP_", the application's name and a
		// slash. The total must exceed this by more than the NUL, or the unsigned subtraction
		// below wraps around.
		size_t prefix = Base(true).size() + strlen("/_LP_") + strlen(fHandle->fName) + 1;
		size_t left = total - 1 - prefix;
		std::string name;
		// With 994 bytes left, four rounds take 201 each and leave 190 for the last component. At
		// exactly 201 the loop must stop, as another round would leave an empty name after the
		// slash.
		while (left > 201) {
			name += std::string(200, 'n') + "/";
			left -= 201;
		}
		return name + std::string(left, 'z');
	}

	_PREFHandle* fHandle = nullptr;
	// Tests pass sizeof(fPath) as the limit, so this has to remain an array.
	char fPath[1024];
};

TEST_F(PathTest, ThreePartNameCreatesTheTwoDirectoriesButNotTheFile)
{
	ASSERT_EQ(_PREFMakePath(fHandle, "one/two/three", true, fPath, sizeof(fPath)), B_OK);
	std::string app = fConfig.AppDir("app");
	EXPECT_EQ(std::string(fPath), Base(true) + "/_LP_app/one/two/three");
	EXPECT_TRUE(IsDirectory(app + "/one"));
	EXPECT_TRUE(IsDirectory(app + "/one/two"));
	EXPECT_FALSE(Exists(app + "/one/two/three"));
}

TEST_F(PathTest, CommonTreeLiesInTheApplicationsStickyCommonDirectory)
{
	ASSERT_EQ(_PREFMakePath(fHandle, "shared", false, fPath, sizeof(fPath)), B_OK);
	EXPECT_EQ(std::string(fPath), Base(false) + "/_LP_app/(libprefs common)/shared");
	struct stat info;
	ASSERT_EQ(stat(fConfig.AppDir("app", false).c_str(), &info), 0);
	EXPECT_TRUE(S_ISDIR(info.st_mode));
	// In a sticky directory, only the owner of a file, the owner of the directory or root may
	// delete or rename that file.
	EXPECT_TRUE(info.st_mode & S_ISVTX);
}

TEST_F(PathTest, FileInTheWayIsNotADirectory)
{
	WriteFile(fConfig.AppDir("app") + "/one", "a file");
	EXPECT_EQ(_PREFMakePath(fHandle, "one/two", true, fPath, sizeof(fPath)), B_NOT_A_DIRECTORY);
}

TEST_F(PathTest, PathOfExactlyTheBufferIsAcceptedAndOneByteMoreIsNot)
{
	std::string fits = NameForPathOf(1024);
	ASSERT_EQ(_PREFMakePath(fHandle, fits.c_str(), true, fPath, sizeof(fPath)), B_OK);
	// The limit includes the NUL, so the longest accepted path has 1023 characters.
	EXPECT_EQ(strlen(fPath) + 1, 1024u);

	PREFShutdown(fHandle);
	TemporaryHome fresh;
	// The new handle goes into fHandle, so TearDown shuts down this one. The name below is built
	// afterwards because its length depends on the new home's path.
	ASSERT_EQ(PREFInit("app", &fHandle), B_OK);
	std::string tooLong = NameForPathOf(1025);
	EXPECT_EQ(_PREFMakePath(fHandle, tooLong.c_str(), true, fPath, sizeof(fPath)),
		PREF_PATH_TOO_LONG);
	// The length is checked before any directory is created, so a refused name leaves no trace.
	EXPECT_FALSE(Exists(fresh.AppDir("app")));
}

TEST_F(PathTest, RemoveDirLeavesOnlyTheTopDirectoryEmpty)
{
	std::string top = fConfig.Root() + "/tree";
	WriteFile(top + "/a/b/c/file", "1");
	WriteFile(top + "/a/file", "2");
	WriteFile(top + "/file", "3");
	mkdir((top + "/empty").c_str(), 0777);

	EXPECT_EQ(_PREFRemoveDir(top.c_str()), B_OK);
	EXPECT_TRUE(IsEmptyDirectory(top));
}

TEST_F(PathTest, RemoveDirDeletesLinksWithoutFollowingThem)
{
	std::string outside = fConfig.Root() + "/outside";
	WriteFile(outside + "/inner/precious", "keep");
	std::string top = fConfig.Root() + "/tree";
	WriteFile(top + "/sub/file", "x");
	// Following this link would delete "precious"; only the link itself may go.
	ASSERT_EQ(symlink(outside.c_str(), (top + "/sub/to-dir").c_str()), 0);
	ASSERT_EQ(symlink((outside + "/inner/precious").c_str(), (top + "/to-file").c_str()), 0);
	// A link without a target must be removed as well, which fails if the entry is examined
	// through the link.
	ASSERT_EQ(symlink("/nowhere", (top + "/dangling").c_str()), 0);

	EXPECT_EQ(_PREFRemoveDir(top.c_str()), B_OK);
	EXPECT_TRUE(IsEmptyDirectory(top));
	EXPECT_EQ(ReadFile(outside + "/inner/precious"), "keep");
}

TEST_F(PathTest, RemoveDirSkipsAnEntryWhosePathDoesNotFitAndSaysSo)
{
	// Four levels of 250-byte names put the file's path beyond 1024 bytes.
	std::string top = fConfig.Root() + "/tree";
	ASSERT_EQ(mkdir(top.c_str(), 0777), 0);
	std::string deep = top;
	for (char letter : {'a', 'b', 'c', 'd'}) {
		// Each level adds 251 bytes, 1004 in all. With "/file" and the NUL that makes 1010 bytes
		// beyond the top's own path, too many once that path has 15 or more.
		deep += "/" + std::string(250, letter);
		ASSERT_EQ(mkdir(deep.c_str(), 0777), 0) << deep.size();
	}
	WriteFile(deep + "/file", "far");
	WriteFile(top + "/near", "near");

	EXPECT_EQ(_PREFRemoveDir(top.c_str()), B_NAME_TOO_LONG);
	// The walk goes on past the entry it cannot reach and reports the error at the end, so
	// everything else is still removed.
	EXPECT_FALSE(Exists(top + "/near"));
	EXPECT_EQ(ReadFile(deep + "/file"), "far");
}

TEST_F(PathTest, RemoveDirOfAMissingDirectoryGivesErrno)
{
	EXPECT_EQ(_PREFRemoveDir((fConfig.Root() + "/missing").c_str()), B_ENTRY_NOT_FOUND);
}

} // namespace
