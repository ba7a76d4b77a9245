// vistrel registers its image at every start when the user's entry does not
// name it already: an entry that is missing, stale, unsound or names
// another image is written anew, and one that names it is left as it is.
// vistrel runs here without a display, which it leaves at once, after the
// registration.
#include "ChildProcess.h"
#include "Files.h"
#include "ImageRegistry.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kSignature = "application/x-vnd.quarnel-Vistrel";

class ReregisterTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string name;
		ASSERT_EQ(ImageRegistry::EntryName(kSignature, &name), B_OK);
		fEntry = fHome.UserRegistry() + "/" + name;
		char* image = realpath(VISTREL_IMAGE_PATH, nullptr);
		ASSERT_NE(image, nullptr);
		fImage = image;
		free(image);
	}

	// Starts vistrel, which registers and then finds no display.
	void RunVistrel()
	{
		std::vector<std::string> environment = fHome.Environment();
		environment.push_back("DISPLAY=");
		environment.push_back("VISTREL_DISPLAY=");
		ChildProcess vistrel({VISTREL_PATH}, environment);
		ASSERT_TRUE(vistrel.Start());
		ChildResult result = vistrel.Wait(ChildProcess::kRunTimeoutMs);
		ASSERT_FALSE(result.timedOut);
		EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
	}

	TemporaryHome fHome;
	std::string fEntry;
	std::string fImage;
};

struct EntryCase {
	const char* what;
	// The entry's text, and its mode; no text for no entry.
	const char* text;
	mode_t mode;
};

TEST_F(ReregisterTest, AnEntryThatDoesNotNameTheRunningImageIsWrittenAnew)
{
	std::string other = fHome.Root() + "/other/libVistrel.so";
	ASSERT_TRUE(WriteFile(other, "another build"));
	const std::string gone = fHome.Root() + "/removed/libVistrel.so\n";
	const std::string otherText = other + "\n";
	const std::string sameText = fImage + "\n";
	const EntryCase cases[] = {
		{"no entry", nullptr, 0},
		{"a stale entry", gone.c_str(), 0644},
		{"an entry of another image", otherText.c_str(), 0644},
		{"an entry anyone may write to", sameText.c_str(), 0666},
		{"an entry that holds no path", "", 0644},
	};
	for (const EntryCase& c : cases) {
		SCOPED_TRACE(c.what);
		unlink(fEntry.c_str());
		if (c.text != nullptr) {
			ASSERT_TRUE(WriteFile(fEntry, c.text));
			ASSERT_EQ(chmod(fEntry.c_str(), c.mode), 0);
		}
		RunVistrel();
		EXPECT_EQ(ReadFile(fEntry), fImage + "\n");
		struct stat info;
		ASSERT_EQ(stat(fEntry.c_str(), &info), 0);
		EXPECT_EQ(info.st_mode & 0777, 0644u);
		std::string found;
		EXPECT_EQ(ImageRegistry::Find(kSignature, &found), B_OK);
		EXPECT_EQ(found, fImage);
	}
}

TEST_F(ReregisterTest, AnEntryThatNamesTheRunningImageIsLeftAsItIs)
{
	RunVistrel();
	struct stat before;
	ASSERT_EQ(stat(fEntry.c_str(), &before), 0);
	RunVistrel();
	struct stat after;
	ASSERT_EQ(stat(fEntry.c_str(), &after), 0);
	EXPECT_EQ(after.st_ino, before.st_ino);
	EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
	EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

} // namespace
