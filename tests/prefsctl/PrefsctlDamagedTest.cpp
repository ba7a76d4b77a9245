// prefsctl and damaged set files: every command that meets one says so,
// with the file's path, and changes nothing; check lists them; remove-set
// removes them.
#include "ChildProcess.h"
#include "Prefsctl.h"
#include "Files.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kApp[] = "x-vnd.test-Damaged";

// A length that the bytes after it match, and bytes that are no message.
const char kDamage[] = "\x10\x00\x00\x00not a message!!!";

class PrefsctlDamagedTest : public testing::Test {
protected:
	void SetUp() override
	{
		// Two user sets and one common set; "good" stays intact, so the tests can tell a damaged
		// set from its healthy neighbour.
		for (const std::vector<std::string>& args :
			std::vector<std::vector<std::string>>{{"set", kApp, "settings", "n", "LONG", "1"},
				{"set", kApp, "good", "n", "LONG", "1"},
				{"set", "--common", kApp, "broken", "n", "LONG", "1"}})
			ASSERT_EQ(Prefsctl(args).exitCode, 0);
		Damage(fSettings.SetPath(kApp, "settings"));
		Damage(fSettings.SetPath(kApp, "broken", false));
	}

	// Mode "w" empties the file first, so nothing of the saved set survives. A failed ASSERT
	// leaves only this function, not the SetUp that called it.
	static void Damage(const std::string& path)
	{
		FILE* file = fopen(path.c_str(), "w");
		ASSERT_NE(file, nullptr);
		// The - 1 leaves out the literal's closing NUL. That makes 20 bytes: four of length,
		// holding 16 with the low byte first, and the 16 characters of text the length promises.
		fwrite(kDamage, 1, sizeof(kDamage) - 1, file);
		fclose(file);
	}

	// Builds the whole expected line, newline included. Set and scope are fixed to the user set
	// "settings", so a row that uses it must run into that set; only the verb differs between
	// commands.
	std::string Damaged(const char* verb) const
	{
		return std::string("prefsctl: cannot ") + verb + " \"settings\" of \"" + kApp
			+ "\": the set file " + fSettings.SetPath(kApp, "settings") + " is damaged; "
			"\"prefsctl remove-set " + kApp + " settings\" removes it\n";
	}

	TemporaryHome fSettings;
};

struct DamagedCase {
	std::vector<std::string> args;
	const char* verb;     // of the message, or null
	std::string extraOut; // standard output
	std::string extraErr; // standard error after the message
};

void
PrintTo(const DamagedCase& row, std::ostream* out)
{
	for (const std::string& arg : row.args)
		*out << " '" << arg << "'";
}

// A macro and not a constant, so that a row can join it to the literal that follows.
#define kExportHeader "# \"x-vnd.test-Damaged\" in the user settings, from prefsctl export\n"

// Exporting the whole application still prints "good" before failing, and leaves out "broken",
// which is a common set. Import needs standard input, so its row goes through a shell, with
// PREFSCTL as $0 and the application as $1.
const DamagedCase kDamagedCases[] = {
	{{"dump", kApp, "settings"}, "read", "", ""},
	{{"get", kApp, "settings", "n"}, "read", "", ""},
	{{"export", kApp, "settings"}, "export", kExportHeader, ""},
	{{"export", kApp}, "export", kExportHeader "[good]\nn\tLONG\t1\n", ""},
	{{"watch", kApp, "settings"}, "watch", "", ""},
	{{"set", kApp, "settings", "n", "LONG", "2"}, "load", "", ""},
	{{"delete", kApp, "settings", "n"}, "load", "", ""},
	{{"/bin/sh", "-c", "echo '[settings]' | exec \"$0\" import \"$1\"", PREFSCTL, kApp},
		"import into", "", "prefsctl: nothing imported\n"},
};

// Adds the parameter to the fixture by a second base, so the plain TEST_F tests below can use the
// same SetUp without one.
class PrefsctlDamagedCommandTest : public PrefsctlDamagedTest,
								   public testing::WithParamInterface<DamagedCase> {};

TEST_P(PrefsctlDamagedCommandTest, SaysTheSetIsDamagedAndChangesNothing)
{
	const DamagedCase& row = GetParam();
	std::map<std::string, std::string> before = FileContents(fSettings.Root());
	std::vector<std::string> args = row.args;
	// The shell row already names its program and carries PREFSCTL among its arguments.
	if (args[0] != "/bin/sh")
		args.insert(args.begin(), PREFSCTL);
	// Every row gets the same environment entry, the one the watch tests also pass; standard error
	// must then match to the byte.
	ChildResult result = ChildProcess::Run(args, {"POLL_INTERVAL=1"});
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_EQ(result.out, row.extraOut);
	EXPECT_EQ(result.err, Damaged(row.verb) + row.extraErr);
	EXPECT_EQ(FileContents(fSettings.Root()), before);
}

INSTANTIATE_TEST_SUITE_P(Prefsctl, PrefsctlDamagedCommandTest, testing::ValuesIn(kDamagedCases));

// The count of 3 is "settings" and "good" from the user settings plus "broken" from the common
// ones. Only one application is stored, so check prints the same lines with and without its name.
// Damage found makes the exit code 1, yet the report goes to standard output.
TEST_F(PrefsctlDamagedTest, CheckListsTheDamagedSetsWithTheirFiles)
{
	std::map<std::string, std::string> before = FileContents(fSettings.Root());
	std::string lines = "\"settings\" of \"x-vnd.test-Damaged\" in the user settings is damaged: "
		+ fSettings.SetPath(kApp, "settings") + "\n"
		"\"broken\" of \"x-vnd.test-Damaged\" in the common settings is damaged: "
		+ fSettings.SetPath(kApp, "broken", false) + "\n"
		"3 sets checked, 2 damaged\n"
		"\"prefsctl remove-set APP SET [--common]\" removes a damaged set.\n";
	for (const std::vector<std::string>& args :
		std::vector<std::vector<std::string>>{{"check"}, {"check", kApp}}) {
		ChildResult check = Prefsctl(args);
		EXPECT_EQ(check.exitCode, 1);
		EXPECT_EQ(check.out, lines);
		EXPECT_EQ(check.err, "");
	}
	EXPECT_EQ(FileContents(fSettings.Root()), before);
}

TEST_F(PrefsctlDamagedTest, RemoveSetRemovesADamagedSet)
{
	ASSERT_EQ(Prefsctl({"remove-set", kApp, "settings"}).exitCode, 0);
	ASSERT_EQ(Prefsctl({"remove-set", "--common", kApp, "broken"}).exitCode, 0);
	// A failing stat shows that the files themselves are gone, not just the listing of them.
	struct stat info;
	EXPECT_NE(stat(fSettings.SetPath(kApp, "settings").c_str(), &info), 0);
	EXPECT_NE(stat(fSettings.SetPath(kApp, "broken", false).c_str(), &info), 0);
	// Only "good" is left, so the count drops to one and the exit code returns to 0.
	ChildResult check = Prefsctl({"check"});
	EXPECT_EQ(check.exitCode, 0);
	EXPECT_EQ(check.out, "1 set checked, none damaged\n");
	// The name can be used again.
	ASSERT_EQ(Prefsctl({"set", kApp, "settings", "n", "LONG", "3"}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"get", kApp, "settings", "n"}).out, "3\n");
}

}
