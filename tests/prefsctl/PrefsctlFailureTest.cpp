// prefsctl when the store fails: permission denied, a file that may not
// grow, a removal that cannot remove everything. Each says the problem in
// words, with the file, exits with 1 and changes nothing else. Root may do
// anything, so as root the commands run as nobody (uid 65534).
#include "ChildProcess.h"
#include "Prefsctl.h"
#include "Files.h"
#include "TemporaryHome.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kApp[] = "x-vnd.test-Failure";

// The command line that runs prefsctl as nobody when this is root.
std::vector<std::string>
Unprivileged(std::vector<std::string> args)
{
	return unprivileged_command(PREFSCTL, std::move(args));
}

class PrefsctlFailureTest : public testing::Test {
protected:
	void SetUp() override
	{
		for (const char* set : {"readable", "secret", "writable"})
			ASSERT_EQ(Prefsctl({"set", kApp, set, "n", "LONG", "1"}).exitCode, 0);
		// Nobody may look into the tree and read one set, not another, and
		// change none of them; nor may an owner who is not root.
		ASSERT_EQ(chmod(fSettings.Root().c_str(), 0755), 0);
		ASSERT_EQ(chmod(Path("readable").c_str(), 0444), 0);
		ASSERT_EQ(chmod(Path("secret").c_str(), 0000), 0);
		ASSERT_EQ(chmod(fSettings.AppDir(kApp).c_str(), 0555), 0);
	}

	void TearDown() override { chmod(fSettings.AppDir(kApp).c_str(), 0755); }

	std::string Path(const char* set) const { return fSettings.SetPath(kApp, set); }

	TemporaryHome fSettings;
};

struct FailureCase {
	std::vector<std::string> args;
	int exitCode;
	std::string out;
	std::string err; // with SET standing for the set file's directory
};

void
PrintTo(const FailureCase& row, std::ostream* out)
{
	for (const std::string& arg : row.args)
		*out << " '" << arg << "'";
}

const FailureCase kFailures[] = {
	// A set that may only be read is read, and not changed.
	{{"get", kApp, "readable", "n"}, 0, "1\n", ""},
	{{"set", kApp, "readable", "n", "LONG", "2"}, 1, "",
		"prefsctl: cannot save \"readable\" of \"x-vnd.test-Failure\": permission denied: "
		"SET/readable\n"},
	{{"delete", kApp, "readable", "n"}, 1, "",
		"prefsctl: cannot save \"readable\" of \"x-vnd.test-Failure\": permission denied: "
		"SET/readable\n"},
	{{"get", kApp, "secret", "n"}, 1, "",
		"prefsctl: cannot read \"secret\" of \"x-vnd.test-Failure\": permission denied: "
		"SET/secret\n"},
	{{"export", kApp}, 1,
		"# \"x-vnd.test-Failure\" in the user settings, from prefsctl export\n"
		"[readable]\nn\tLONG\t1\n[writable]\nn\tLONG\t1\n",
		"prefsctl: cannot export \"secret\" of \"x-vnd.test-Failure\": permission denied: "
		"SET/secret\n"},
	{{"check"}, 1,
		"\"secret\" of \"x-vnd.test-Failure\" in the user settings cannot be read: permission "
		"denied: SET/secret\n3 sets checked, 0 damaged, 1 that cannot be read\n",
		""},
	{{"set", kApp, "new", "n", "LONG", "1"}, 1, "",
		"prefsctl: cannot load \"new\" of \"x-vnd.test-Failure\": permission denied: SET/new\n"},
	{{"remove-set", kApp, "readable"}, 1, "",
		"prefsctl: cannot remove \"readable\" of \"x-vnd.test-Failure\": permission denied: "
		"SET/readable\n"},
	{{"remove-app", kApp}, 1, "",
		"prefsctl: cannot remove everything \"x-vnd.test-Failure\" stored: permission denied: "
		"SET\nprefsctl: left in the user settings: \"readable\", \"secret\", \"writable\"\n"},
};

class PrefsctlFailureCaseTest : public PrefsctlFailureTest,
								public testing::WithParamInterface<FailureCase> {};

TEST_P(PrefsctlFailureCaseTest, SaysWhatFailedAndChangesNothing)
{
	const FailureCase& row = GetParam();
	std::map<std::string, std::string> before = FileContents(fSettings.Root());
	ChildResult result = ChildProcess::Run(Unprivileged(row.args));
	std::string err = row.err;
	std::string dir = fSettings.AppDir(kApp);
	for (size_t at; (at = err.find("SET")) != std::string::npos;)
		err.replace(at, 3, dir);
	std::string out = row.out;
	for (size_t at; (at = out.find("SET/")) != std::string::npos;)
		out.replace(at, 3, dir);
	EXPECT_EQ(result.exitCode, row.exitCode);
	EXPECT_EQ(result.out, out);
	EXPECT_EQ(result.err, err);
	EXPECT_EQ(FileContents(fSettings.Root()), before);
}

INSTANTIATE_TEST_SUITE_P(Prefsctl, PrefsctlFailureCaseTest, testing::ValuesIn(kFailures));

TEST_F(PrefsctlFailureTest, AFileThatMayNotGrowIsSaidToBeSo)
{
	// No file of this process may grow: a save fails with EFBIG, and the
	// signal that would come with it is ignored.
	std::map<std::string, std::string> before = FileContents(fSettings.Root());
	ChildResult result = ChildProcess::Run({"/bin/bash", "-c",
		"trap '' XFSZ; ulimit -f 0; exec \"$@\"", "bash", PREFSCTL, "set", kApp, "writable",
		"more", "CSTR", "text"});
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_EQ(result.err,
		"prefsctl: cannot save \"writable\" of \"x-vnd.test-Failure\": " + Path("writable")
			+ " would grow past the largest file allowed\n");
	EXPECT_EQ(FileContents(fSettings.Root()), before);
}

TEST_F(PrefsctlFailureTest, OutputThatCannotBeWrittenIsAFailure)
{
	for (const char* command : {"dump", "export"}) {
		ChildResult result = ChildProcess::Run({"/bin/sh", "-c",
			"exec \"$0\" \"$1\" \"$2\" writable > /dev/full", PREFSCTL, command, kApp});
		EXPECT_EQ(result.exitCode, 1) << command;
		EXPECT_EQ(result.err, "prefsctl: cannot write the output: No space left on device\n");
	}
}

TEST_F(PrefsctlFailureTest, AnAddOnThatHandsOutNoEntriesIsSaidToBeSo)
{
	// The full stand-in add-on of the store's tests answers every call with
	// success and hands out no message.
	std::string addOn = std::string("LIBRARY_PATH=") + PREFS_TEST_ADDON_FULL;
	ChildResult result = ChildProcess::Run({PREFSCTL, "set", kApp, "writable", "n", "LONG", "2"},
		{addOn});
	EXPECT_EQ(result.exitCode, 1);
	// The add-on's records are its own: no file of the store's is named.
	EXPECT_EQ(result.err,
		"prefsctl: cannot load \"writable\" of \"x-vnd.test-Failure\": the "
		"external preferences add-on that serves the store does not offer what prefsctl "
		"needs\n");
}

TEST(PrefsctlRemoveAppTest, SaysWhatCouldNotBeRemoved)
{
	TemporaryHome settings;
	const char app[] = "x-vnd.test-Remove";
	for (const char* set : {"a", "locked/b", "locked/c"})
		ASSERT_EQ(Prefsctl({"set", app, set, "n", "LONG", "1"}).exitCode, 0);
	ASSERT_EQ(Prefsctl({"set", "--common", app, "shared", "n", "LONG", "1"}).exitCode, 0);
	// Nobody owns the tree, but a directory without write permission keeps
	// what is inside it.
	if (geteuid() == 0) {
		std::string root = settings.Root();
		ASSERT_EQ(chown(root.c_str(), 65534, 65534), 0);
		for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
			ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
	}
	std::string locked = settings.AppDir(app) + "/locked";
	ASSERT_EQ(chmod(locked.c_str(), 0555), 0);

	ChildResult result = ChildProcess::Run(Unprivileged({"remove-app", app}));
	chmod(locked.c_str(), 0755);
	EXPECT_EQ(result.exitCode, 1);
	// The store reports its first failure; what is left prefsctl found.
	EXPECT_EQ(result.err, "prefsctl: cannot remove everything \"x-vnd.test-Remove\" stored: "
		"permission denied: " + settings.AppDir(app) + "\n"
		"prefsctl: left in the user settings: \"locked/b\", \"locked/c\"\n"
		"prefsctl: left in the common settings: \"shared\"\n");
	EXPECT_EQ(Prefsctl({"sets", app}).out, "locked/b\nlocked/c\n");
	EXPECT_EQ(Prefsctl({"sets", app, "--common"}).out, "shared\n");
}

}
