// The image registry: entry names that cannot leave the registry, entries
// written whole and believed only when sound, and the user's entry before
// the installed ones.
#include "ImageRegistry.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kSignature = "application/x-vnd.quarnel-Vistrel";
constexpr const char* kEntry = "application%2Fx-vnd.quarnel-vistrel";

std::string
read_file(const std::string& path)
{
	std::ifstream file(path);
	std::stringstream text;
	text << file.rdbuf();
	return text.str();
}

// The names in a directory but "." and "..", sorted.
std::vector<std::string>
directory_entries(const std::string& path)
{
	std::vector<std::string> names;
	DIR* directory = opendir(path.c_str());
	if (directory == nullptr)
		return names;
	while (dirent* entry = readdir(directory)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			names.push_back(entry->d_name);
	}
	closedir(directory);
	std::sort(names.begin(), names.end());
	return names;
}

bool
exists(const std::string& path)
{
	struct stat info;
	return lstat(path.c_str(), &info) == 0;
}

class ImageRegistryTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fHome.IsValid());
		fHome.Use();
		fImage = fHome.Root() + "/libSample.so";
		fOtherImage = fHome.Root() + "/libOther.so";
		ASSERT_TRUE(TemporaryHome::WriteFile(fImage, "not really a library"));
		ASSERT_TRUE(TemporaryHome::WriteFile(fOtherImage, "nor this"));
	}

	TemporaryHome fHome;
	std::string fImage;
	std::string fOtherImage;
};

struct NameCase {
	const char* signature;
	status_t status;
	const char* name;
};

TEST(ImageRegistryName, SignaturesBecomeNamesDirectlyInsideTheRegistry)
{
	const std::string longSignature(300, 'a');
	const NameCase cases[] = {
		{kSignature, B_OK, kEntry},
		{"APPLICATION/X-VND.Quarnel-VISTREL", B_OK, kEntry},
		{"..", B_OK, "%2E."},
		{".", B_OK, "%2E"},
		{".hidden", B_OK, "%2Ehidden"},
		{"a/../b", B_OK, "a%2F..%2Fb"},
		{"../../etc/passwd", B_OK, "%2E.%2F..%2Fetc%2Fpasswd"},
		{"x y%z", B_OK, "x%20y%25z"},
		{"\xff\n", B_OK, "%FF%0A"},
		{"plain-name_1+2.3", B_OK, "plain-name_1+2.3"},
		{"", B_BAD_VALUE, nullptr},
		{nullptr, B_BAD_VALUE, nullptr},
		{longSignature.c_str(), B_NAME_TOO_LONG, nullptr},
	};
	for (const NameCase& c : cases) {
		std::string name;
		SCOPED_TRACE(c.signature != nullptr ? c.signature : "(null)");
		EXPECT_EQ(ImageRegistry::EntryName(c.signature, &name), c.status);
		if (c.status == B_OK) {
			EXPECT_EQ(name, c.name);
			EXPECT_EQ(name.find('/'), std::string::npos);
		}
	}
}

TEST_F(ImageRegistryTest, ARegisteredImageIsFoundByItsSignature)
{
	ASSERT_EQ(ImageRegistry::Register(kSignature, fImage.c_str()), B_OK);
	EXPECT_EQ(read_file(fHome.UserRegistry() + "/" + kEntry), fImage + "\n");
	std::string found;
	EXPECT_EQ(ImageRegistry::Find(kSignature, &found), B_OK);
	EXPECT_EQ(found, fImage);
	// Signatures compare without regard to case.
	EXPECT_EQ(ImageRegistry::Find("application/X-VND.QUARNEL-VISTREL", &found), B_OK);
}

TEST_F(ImageRegistryTest, RegisteringAgainReplacesTheEntryAndLeavesNoStrayFile)
{
	ASSERT_EQ(ImageRegistry::Register(kSignature, fImage.c_str()), B_OK);
	struct stat before;
	ASSERT_EQ(stat((fHome.UserRegistry() + "/" + kEntry).c_str(), &before), 0);
	// The same path again writes nothing.
	ASSERT_EQ(ImageRegistry::Register(kSignature, fImage.c_str()), B_OK);
	struct stat same;
	ASSERT_EQ(stat((fHome.UserRegistry() + "/" + kEntry).c_str(), &same), 0);
	EXPECT_EQ(same.st_ino, before.st_ino);

	ASSERT_EQ(ImageRegistry::Register(kSignature, fOtherImage.c_str()), B_OK);
	std::string found;
	EXPECT_EQ(ImageRegistry::Find(kSignature, &found), B_OK);
	EXPECT_EQ(found, fOtherImage);
	EXPECT_EQ(directory_entries(fHome.UserRegistry()), std::vector<std::string>{kEntry});
}

TEST_F(ImageRegistryTest, AnImageThatIsNoRegularFileOrNoAbsolutePathIsNotRegistered)
{
	std::string directory = fHome.Root() + "/a-directory";
	ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
	EXPECT_EQ(ImageRegistry::Register(kSignature, "libSample.so"), B_BAD_VALUE);
	EXPECT_EQ(ImageRegistry::Register(kSignature, nullptr), B_BAD_VALUE);
	EXPECT_EQ(ImageRegistry::Register(kSignature, (fHome.Root() + "/missing.so").c_str()),
		B_ENTRY_NOT_FOUND);
	EXPECT_EQ(ImageRegistry::Register(kSignature, directory.c_str()), B_BAD_TYPE);
	EXPECT_EQ(ImageRegistry::Register("", fImage.c_str()), B_BAD_VALUE);
	EXPECT_FALSE(exists(fHome.UserRegistry() + "/" + kEntry));
}

TEST_F(ImageRegistryTest, ASignatureWithDotsAndSlashesStaysInsideTheRegistry)
{
	ASSERT_EQ(ImageRegistry::Register("../../escaped", fImage.c_str()), B_OK);
	EXPECT_TRUE(exists(fHome.UserRegistry() + "/%2E.%2F..%2Fescaped"));
	EXPECT_FALSE(exists(fHome.DataHome() + "/escaped"));
	EXPECT_FALSE(exists(fHome.DataHome() + "/vistrel/escaped"));
	std::string found;
	EXPECT_EQ(ImageRegistry::Find("../../escaped", &found), B_OK);
	EXPECT_EQ(ImageRegistry::Find("../escaped", &found), B_ENTRY_NOT_FOUND);
}

TEST_F(ImageRegistryTest, TheUserEntryWinsOverTheInstalledOne)
{
	ASSERT_EQ(ImageRegistry::RegisterIn(fHome.InstalledRegistry().c_str(), kSignature,
		fOtherImage.c_str()), B_OK);
	std::string found;
	EXPECT_EQ(ImageRegistry::Find(kSignature, &found), B_OK);
	EXPECT_EQ(found, fOtherImage);
	ASSERT_EQ(ImageRegistry::Register(kSignature, fImage.c_str()), B_OK);
	EXPECT_EQ(ImageRegistry::Find(kSignature, &found), B_OK);
	EXPECT_EQ(found, fImage);
}

TEST_F(ImageRegistryTest, AnUnknownSignatureIsNotFoundAndSaysWhere)
{
	std::string found, reason;
	EXPECT_EQ(ImageRegistry::Find("application/x-vnd.nobody", &found, &reason),
		B_ENTRY_NOT_FOUND);
	EXPECT_NE(reason.find("no image is registered"), std::string::npos) << reason;
	EXPECT_NE(reason.find(fHome.UserRegistry()), std::string::npos) << reason;
}

struct BadEntryCase {
	const char* what;
	// Makes the entry at the path; the image path is given.
	bool (*make)(const std::string& entry, const std::string& image);
	status_t status;
};

TEST_F(ImageRegistryTest, AnUnsoundEntryIsNotBelieved)
{
	const BadEntryCase cases[] = {
		{"a link to a good entry",
			[](const std::string& entry, const std::string& image) {
				std::string real = entry + ".real";
				return TemporaryHome::WriteFile(real, image + "\n")
					&& symlink(real.c_str(), entry.c_str()) == 0;
			},
			B_BAD_DATA},
		{"a directory",
			[](const std::string& entry, const std::string&) {
				return TemporaryHome::WriteFile(entry + "/x", "");
			},
			B_BAD_DATA},
		{"a relative path",
			[](const std::string& entry, const std::string&) {
				return TemporaryHome::WriteFile(entry, "libSample.so\n");
			},
			B_BAD_DATA},
		{"an empty file",
			[](const std::string& entry, const std::string&) {
				return TemporaryHome::WriteFile(entry, "");
			},
			B_BAD_DATA},
		{"two lines",
			[](const std::string& entry, const std::string& image) {
				return TemporaryHome::WriteFile(entry, image + "\n" + image + "\n");
			},
			B_BAD_DATA},
		{"a path longer than any path",
			[](const std::string& entry, const std::string&) {
				return TemporaryHome::WriteFile(entry, "/" + std::string(5000, 'x') + "\n");
			},
			B_BAD_DATA},
		{"a missing image",
			[](const std::string& entry, const std::string& image) {
				return TemporaryHome::WriteFile(entry, image + ".gone\n");
			},
			B_BAD_TYPE},
		{"an image that is a directory",
			[](const std::string& entry, const std::string&) {
				return TemporaryHome::WriteFile(entry, "/tmp\n");
			},
			B_BAD_TYPE},
	};
	int index = 0;
	for (const BadEntryCase& c : cases) {
		SCOPED_TRACE(c.what);
		std::string signature = "application/x-vnd.bad-" + std::to_string(index++);
		std::string name;
		ASSERT_EQ(ImageRegistry::EntryName(signature.c_str(), &name), B_OK);
		std::string entry = fHome.UserRegistry() + "/" + name;
		ASSERT_TRUE(c.make(entry, fImage));
		std::string found, reason;
		EXPECT_EQ(ImageRegistry::Find(signature.c_str(), &found, &reason), c.status);
		EXPECT_TRUE(found.empty());
		EXPECT_FALSE(reason.empty());
	}
}

TEST_F(ImageRegistryTest, AProgramWhoseMainIsInItsExecutableRegistersNothing)
{
	EXPECT_EQ(ImageRegistry::RegisterRunningProgram("application/x-vnd.test-program"),
		B_UNSUPPORTED);
	EXPECT_FALSE(exists(fHome.UserRegistry()));
}

} // namespace
