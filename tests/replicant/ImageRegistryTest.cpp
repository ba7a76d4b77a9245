// The image registry: entry names that cannot leave the registry, entries
// written whole and believed only when sound, and the user's entry before
// the installed ones.
#include "ImageRegistry.h"

#include "Files.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the registry through its public calls and then looks at the files left behind, so both
// the answers and the on-disk form are pinned. Two table tests need no files: one for names, one
// for the directory list. The fixture tests use a home and two stand-by images built anew for each
// test, write entries through registration or by hand, and look them up again. Entries made by
// hand must use the escaped name, because a look-up goes by that name and not by the signature.
constexpr const char* kSignature = "application/x-vnd.quarnel-Vistrel";
// The name under which kSignature is stored: letters are lowered and the slash becomes %2F, while
// the hex digits of an escape stay upper case.
constexpr const char* kEntry = "application%2Fx-vnd.quarnel-vistrel";

// Uses lstat, so a symbolic link counts as present even when its target is gone. Any lstat failure
// reads as absent.
bool
exists(const std::string& path)
{
	struct stat info;
	return lstat(path.c_str(), &info) == 0;
}

// The two images hold plain text, which is enough because registration and look-up accept a
// regular file without loading it. Two are needed so that a test can tell which of two entries
// answered.
class ImageRegistryTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fImage = fHome.Root() + "/libSample.so";
		fOtherImage = fHome.Root() + "/libOther.so";
		ASSERT_TRUE(WriteFile(fImage, "not really a library"));
		ASSERT_TRUE(WriteFile(fOtherImage, "nor this"));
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

// Only a leading dot is escaped: ".." becomes "%2E.", which is neither a parent step nor a hidden
// name, while the inner dots of "a/../b" may stay because its slashes become %2F. The percent sign
// is itself escaped, so "x y" and a literal "x%20y" do not end up under the same name.
TEST(ImageRegistryName, SignaturesBecomeNamesDirectlyInsideTheRegistry)
{
	// Must outlive the table, which keeps only the pointer from c_str(). At 300 characters it is
	// past the 255 bytes that common file systems allow for one name.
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
		// The rows that fail carry a null name, which must not be compared with a std::string, so
		// the name is looked at only on success.
		if (c.status == B_OK) {
			EXPECT_EQ(name, c.name);
			EXPECT_EQ(name.find('/'), std::string::npos);
		}
	}
}

// The installed registries come from $XDG_DATA_DIRS as it lies: its
// absolute elements in order, each joined to the registry's subdirectory by
// a '/' even when it ends in one; the default list when it is unset or empty.
TEST(ImageRegistryDirectories, InstalledOnesAreTheAbsoluteXdgDataDirsInOrder)
{
	struct Case {
		const char* value;
		std::vector<std::string> expected;
	};
	// Longer than Linux's PATH_MAX of 4096, yet expected back whole: the list is built without
	// cutting an element short or asking whether the directory exists.
	const std::string longDirectory = "/" + std::string(5000, 'd');
	// An empty value and a value with nothing usable differ: "" gives the two defaults, but ":"
	// and "only/relative" give an empty list. For "/slash/:/" the joining slash is added
	// regardless, hence "/slash//vistrel/images" and "//vistrel/images".
	const Case cases[] = {
		{nullptr, {"/usr/local/share/vistrel/images", "/usr/share/vistrel/images"}},
		{"", {"/usr/local/share/vistrel/images", "/usr/share/vistrel/images"}},
		{"/one", {"/one/vistrel/images"}},
		{"/one:/two", {"/one/vistrel/images", "/two/vistrel/images"}},
		{":/after/empty::/last:", {"/after/empty/vistrel/images", "/last/vistrel/images"}},
		{"relative:./dot:%A/app:/kept", {"/kept/vistrel/images"}},
		{"/slash/:/", {"/slash//vistrel/images", "//vistrel/images"}},
		{":", {}},
		{"only/relative", {}},
		{longDirectory.c_str(), {longDirectory + "/vistrel/images"}},
	};
	const char* saved = getenv("XDG_DATA_DIRS");
	// The value is copied because setenv may invalidate the string getenv returned. Afterwards the
	// old pointer serves only to tell set from unset, so that an unset variable is not restored as
	// an empty one.
	const std::string savedValue = saved != nullptr ? saved : "";
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value != nullptr ? std::string(c.value).substr(0, 60) : "unset");
		if (c.value != nullptr)
			setenv("XDG_DATA_DIRS", c.value, 1);
		else
			unsetenv("XDG_DATA_DIRS");
		// A mismatch must not leave the test here, or the changed variable would leak into later
		// tests; hence EXPECT and not ASSERT.
		EXPECT_EQ(ImageRegistry::InstalledDirectories(), c.expected);
	}
	if (saved != nullptr)
		setenv("XDG_DATA_DIRS", savedValue.c_str(), 1);
	else
		unsetenv("XDG_DATA_DIRS");
}

TEST_F(ImageRegistryTest, ARegisteredImageIsFoundByItsSignature)
{
	ASSERT_EQ(ImageRegistry::Register(kSignature, fImage.c_str()), B_OK);
	// The entry's whole format: the absolute path and one newline.
	EXPECT_EQ(ReadFile(fHome.UserRegistry() + "/" + kEntry), fImage + "\n");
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
	// A replacement made while the old file still exists must get another inode number, so an
	// equal number shows that the entry was not swapped for a new file.
	EXPECT_EQ(same.st_ino, before.st_ino);

	ASSERT_EQ(ImageRegistry::Register(kSignature, fOtherImage.c_str()), B_OK);
	std::string found;
	EXPECT_EQ(ImageRegistry::Find(kSignature, &found), B_OK);
	EXPECT_EQ(found, fOtherImage);
	// Comparing the full listing also catches a temporary file left beside the entry.
	EXPECT_EQ(DirectoryEntries(fHome.UserRegistry()), std::vector<std::string>{kEntry});
}

TEST_F(ImageRegistryTest, AnImageThatIsNoRegularFileOrNoAbsolutePathIsNotRegistered)
{
	std::string directory = fHome.Root() + "/a-directory";
	ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
	EXPECT_EQ(ImageRegistry::Register(kSignature, "libSample.so"), B_BAD_VALUE);
	EXPECT_EQ(ImageRegistry::Register(kSignature, nullptr), B_BAD_VALUE);
	// A path of the right form is judged by what lies there: nothing gives B_ENTRY_NOT_FOUND, a
	// directory B_BAD_TYPE. A relative or null path is already refused as B_BAD_VALUE.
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
	// Places above the registry where the entry could land if the signature were joined to the
	// path unescaped.
	EXPECT_FALSE(exists(fHome.UserData() + "/escaped"));
	EXPECT_FALSE(exists(fHome.UserData() + "/vistrel/escaped"));
	std::string found;
	EXPECT_EQ(ImageRegistry::Find("../../escaped", &found), B_OK);
	// One parent step fewer gives "%2E.%2Fescaped", a different entry, so the signatures are not
	// normalised as paths.
	EXPECT_EQ(ImageRegistry::Find("../escaped", &found), B_ENTRY_NOT_FOUND);
}

TEST_F(ImageRegistryTest, TheUserEntryWinsOverTheInstalledOne)
{
	ASSERT_EQ(ImageRegistry::RegisterIn(fHome.InstalledRegistry().c_str(), kSignature,
				  fOtherImage.c_str()),
		B_OK);
	// With no user entry yet, the look-up falls through to the installed registry. The same call
	// after Register must change its answer.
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
	EXPECT_EQ(ImageRegistry::Find("application/x-vnd.nobody", &found, &reason), B_ENTRY_NOT_FOUND);
	EXPECT_NE(reason.find("no image is registered"), std::string::npos) << reason;
	EXPECT_NE(reason.find(fHome.UserRegistry()), std::string::npos) << reason;
}

struct BadEntryCase {
	const char* what;
	// Makes the entry at the path; the image path is given.
	bool (*make)(const std::string& entry, const std::string& image);
	status_t status;
};

// No installed entry exists for these signatures, so the user entry's own fault becomes the
// result. B_BAD_DATA means the entry itself is malformed; B_BAD_TYPE means it reads well but names
// no regular file, and that includes a missing image, which Register reports as B_ENTRY_NOT_FOUND.
TEST_F(ImageRegistryTest, AnUnsoundEntryIsNotBelieved)
{
	const BadEntryCase cases[] = {
		{"a link to a good entry",
			[](const std::string& entry, const std::string& image) {
				// The link's target is a sound entry, so the link alone is the ground for refusal.
				std::string real = entry + ".real";
				return WriteFile(real, image + "\n") && symlink(real.c_str(), entry.c_str()) == 0;
			},
			B_BAD_DATA},
		{"a directory",
			[](const std::string& entry, const std::string&) {
				// Writing a file below the entry's path makes the entry itself a directory.
				return WriteFile(entry + "/x", "");
			},
			B_BAD_DATA},
		{"a relative path",
			[](const std::string& entry, const std::string&) {
				return WriteFile(entry, "libSample.so\n");
			},
			B_BAD_DATA},
		{"an empty file",
			[](const std::string& entry, const std::string&) { return WriteFile(entry, ""); },
			B_BAD_DATA},
		{"two lines",
			[](const std::string& entry, const std::string& image) {
				return WriteFile(entry, image + "\n" + image + "\n");
			},
			B_BAD_DATA},
		{"a path longer than any path",
			[](const std::string& entry, const std::string&) {
				return WriteFile(entry, "/" + std::string(5000, 'x') + "\n");
			},
			B_BAD_DATA},
		{"a missing image",
			[](const std::string& entry, const std::string& image) {
				return WriteFile(entry, image + ".gone\n");
			},
			B_BAD_TYPE},
		{"an image that is a directory",
			[](const std::string& entry, const std::string&) {
				return WriteFile(entry, "/tmp\n");
			},
			B_BAD_TYPE},
	};
	int index = 0;
	for (const BadEntryCase& c : cases) {
		SCOPED_TRACE(c.what);
		// A signature of its own for each case, from bad-0 upwards, so what an earlier case left
		// on disk cannot affect the next one.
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

// Each kind of unsound user entry, made at the entry's path for the image;
// the installed registry names a sound image all along.
struct PassedOverCase {
	const char* what;
	bool (*make)(const std::string& entry, const std::string& image, const std::string& root);
	const char* reason;
	// Set where the case gives a file to another owner, which chown ordinarily permits only to
	// root.
	bool rootOnly;
};

// The mode is set after writing because the umask cuts the mode given at creation: with a umask of
// 022, a file created as 0666 would end up 0644 and the case would test nothing.
bool
write_mode(const std::string& path, const std::string& contents, mode_t mode)
{
	return WriteFile(path, contents) && chmod(path.c_str(), mode) == 0;
}

// All cases share one signature and one entry path, so each must remove its entry before the next.
// The look-up has to succeed with the installed image and still report the user entry it skipped.
TEST_F(ImageRegistryTest, AnEntryThatCannotBeBelievedIsPassedOverForTheNextRegistry)
{
	const PassedOverCase cases[] = {
		{"a link to a sound entry",
			[](const std::string& entry, const std::string& image, const std::string&) {
				std::string real = entry + ".real";
				return WriteFile(real, image + "\n") && symlink(real.c_str(), entry.c_str()) == 0;
			},
			"is a link", false},
		{"a FIFO",
			[](const std::string& entry, const std::string&, const std::string&) {
				// The file beside it makes the registry's directory.
				return WriteFile(entry + ".real", "") && mkfifo(entry.c_str(), 0600) == 0;
			},
			"is not a regular file", false},
		{"a directory",
			[](const std::string& entry, const std::string&, const std::string&) {
				return WriteFile(entry + "/x", "");
			},
			"is not a regular file", false},
		{"a file anyone may write to",
			[](const std::string& entry, const std::string& image, const std::string&) {
				return write_mode(entry, image + "\n", 0666);
			},
			"is a file that group or others may write to", false},
		{"a file the group may write to",
			[](const std::string& entry, const std::string& image, const std::string&) {
				// In 0620 only the group has the write bit, so this case fails if the check looks
				// at others alone.
				return write_mode(entry, image + "\n", 0620);
			},
			"is a file that group or others may write to", false},
		{"an image anyone may write to",
			[](const std::string& entry, const std::string&, const std::string& root) {
				std::string image = root + "/open-image/libSample.so";
				return write_mode(image, "code", 0777) && WriteFile(entry, image + "\n");
			},
			"which is a file that group or others may write to", false},
		{"an image in a directory anyone may write to",
			[](const std::string& entry, const std::string&, const std::string& root) {
				std::string directory = root + "/open-directory";
				std::string image = directory + "/libSample.so";
				// The image's own mode is sound here; only its directory is open. The directory is
				// changed after the image is written, since writing is what creates it.
				return write_mode(image, "code", 0755) && chmod(directory.c_str(), 0777) == 0
					&& WriteFile(entry, image + "\n");
			},
			"which is a directory that group or others may write to", false},
		{"an image that is gone",
			[](const std::string& entry, const std::string& image, const std::string&) {
				return WriteFile(entry, image + ".gone\n");
			},
			"is missing or not a regular file", false},
		{"an entry of another owner",
			[](const std::string& entry, const std::string& image, const std::string&) {
				return WriteFile(entry, image + "\n") && chown(entry.c_str(), 65534, 65534) == 0;
			},
			"is a file owned by uid 65534, neither the user nor root", true},
		{"an image of another owner",
			[](const std::string& entry, const std::string&, const std::string& root) {
				std::string image = root + "/other-image/libSample.so";
				return WriteFile(image, "code") && chown(image.c_str(), 65534, 65534) == 0
					&& WriteFile(entry, image + "\n");
			},
			"which is a file owned by uid 65534, neither the user nor root", true},
	};
	ASSERT_EQ(ImageRegistry::RegisterIn(fHome.InstalledRegistry().c_str(), kSignature,
				  fOtherImage.c_str()),
		B_OK);
	std::string entry = fHome.UserRegistry() + "/" + kEntry;
	for (const PassedOverCase& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.rootOnly && geteuid() != 0) {
			printf("not checked without root: %s\n", c.what);
			continue;
		}
		ASSERT_TRUE(c.make(entry, fImage, fHome.Root()));

		// Bounded: a look-up that waited on the FIFO is released by a
		// writer, and fails.
		struct Result {
			// Starts as an error so that a result never filled in cannot pass for success.
			status_t status = B_ERROR;
			std::string found;
			std::vector<std::string> skipped;
		};
		// Shared with the detached thread, which holds its own references and touches nothing on
		// this stack frame. The promise is fulfilled after the result is written, so reading the
		// result once the future is ready is free of a race.
		auto result = std::make_shared<Result>();
		auto done = std::make_shared<std::promise<void>>();
		std::future<void> finished = done->get_future();
		std::thread([result, done] {
			result->status = ImageRegistry::Find(kSignature, &result->found, nullptr,
				&result->skipped);
			done->set_value();
		}).detach();
		if (finished.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
			// Opening a FIFO for reading blocks until a writer appears. O_NONBLOCK keeps this open
			// from blocking in its turn: with no reader it fails at once, hence the test of the
			// descriptor before closing.
			int writer = open(entry.c_str(), O_WRONLY | O_NONBLOCK);
			ADD_FAILURE() << "the look-up waited on the entry";
			finished.wait();
			if (writer >= 0)
				close(writer);
		}
		EXPECT_EQ(result->status, B_OK);
		EXPECT_EQ(result->found, fOtherImage);
		// Stops the test on a mismatch, because the checks below index the first element.
		ASSERT_EQ(result->skipped.size(), 1u);
		// The space after the path matters: it keeps a message about the neighbouring ".real" file
		// from matching.
		EXPECT_NE(result->skipped[0].find("the registry entry " + entry + " "), std::string::npos)
			<< result->skipped[0];
		EXPECT_NE(result->skipped[0].find(c.reason), std::string::npos) << result->skipped[0];

		// Without the installed entry the same is the reason of a failure.
		std::string installed = fHome.InstalledRegistry() + "/" + kEntry;
		// Under the ".away" name the installed entry no longer matches the signature. It must be
		// renamed back, since later cases rely on it.
		ASSERT_EQ(rename(installed.c_str(), (installed + ".away").c_str()), 0);
		std::string found, reason;
		// The error code differs with the kind of fault, so only failure is required; error codes
		// are negative and B_OK is zero.
		EXPECT_LT(ImageRegistry::Find(kSignature, &found, &reason), B_OK);
		EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
		ASSERT_EQ(rename((installed + ".away").c_str(), installed.c_str()), 0);

		// The entry may be a file, link, FIFO or directory, which rm -rf handles alike, and -f
		// accepts that most cases make no ".real" file. Anything left at the path would make a
		// later symlink or mkfifo fail.
		ASSERT_EQ(system(("rm -rf '" + entry + "' '" + entry + ".real'").c_str()), 0);
	}
}

TEST_F(ImageRegistryTest, AStaleUserEntryGivesWayToASoundInstalledOne)
{
	ASSERT_EQ(ImageRegistry::RegisterIn(fHome.InstalledRegistry().c_str(), kSignature,
				  fOtherImage.c_str()),
		B_OK);
	ASSERT_EQ(ImageRegistry::Register(kSignature, fImage.c_str()), B_OK);
	// The image is removed only after registration, because Register refuses a path where nothing
	// exists.
	ASSERT_EQ(unlink(fImage.c_str()), 0);
	std::string found;
	std::vector<std::string> skipped;
	EXPECT_EQ(ImageRegistry::Find(kSignature, &found, nullptr, &skipped), B_OK);
	EXPECT_EQ(found, fOtherImage);
	ASSERT_EQ(skipped.size(), 1u);
	EXPECT_NE(skipped[0].find("names the image " + fImage + ", which is missing"),
		std::string::npos)
		<< skipped[0];
}

TEST_F(ImageRegistryTest, AnEntryNamingALinkToASoundImageGivesTheImageItself)
{
	// Where the link lies does not matter: the image it leads to is the
	// one that is checked and loaded.
	std::string directory = fHome.Root() + "/open-links";
	ASSERT_EQ(mkdir(directory.c_str(), 0777), 0);
	// Repeats the mode because mkdir's is subject to the umask. An image lying in such a directory
	// would be refused, so success shows that the link's own directory is not held against it.
	ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
	std::string link = directory + "/libLink.so";
	ASSERT_EQ(symlink(fImage.c_str(), link.c_str()), 0);
	ASSERT_EQ(ImageRegistry::Register(kSignature, link.c_str()), B_OK);
	std::string found;
	EXPECT_EQ(ImageRegistry::Find(kSignature, &found), B_OK);
	EXPECT_EQ(found, fImage);
}

TEST_F(ImageRegistryTest, AProgramWhoseMainIsInItsExecutableRegistersNothing)
{
	EXPECT_EQ(ImageRegistry::RegisterRunningProgram("application/x-vnd.test-program"),
		B_UNSUPPORTED);
	// Not even the registry's directory may appear, which can be checked because the fixture
	// writes its images elsewhere and registers nothing itself.
	EXPECT_FALSE(exists(fHome.UserRegistry()));
}

} // namespace
