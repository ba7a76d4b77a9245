// prefsctl end to end: command lines against a small store, and what they
// print, change and leave alone.
#include "ChildProcess.h"
#include "FileTree.h"
#include "TempConfig.h"

#include "libprefs.h"

#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kApp[] = "x-vnd.quarnel-Vistrel";

// A test name from a row's number and its arguments.
std::string CaseName(size_t index, const std::vector<std::string>& args)
{
	// googletest wants unique names made of letters, digits and underscores. The leading index
	// keeps rows apart whose arguments turn into the same text: row 1 of kReadingCases, "apps"
	// "--common", becomes "1_apps___common".
	std::string name = std::to_string(index);
	for (const std::string& arg : args) {
		name += "_";
		// Each argument gives at most 24 characters. The cast matters because isalnum is undefined
		// for a negative char.
		for (char c : arg.substr(0, 24))
			name += isalnum((unsigned char)c) ? c : '_';
	}
	return name;
}

ChildResult Prefsctl(std::vector<std::string> args, std::vector<std::string> environment = {})
{
	// ChildProcess spawns argv[0] by path, so the tool goes in front of the arguments. Run's
	// default limit of 20 seconds applies; a tool that hangs is killed and leaves exitCode at -1,
	// which fails the exit code checks.
	args.insert(args.begin(), PREFSCTL);
	return ChildProcess::Run(args, environment);
}

// A store to look into: this program's settings with an entry of every
// type the tool decodes and one it does not, a set in a subdirectory, a
// common set, and an application without sets.
void Populate()
{
	// The ASSERT macros return from the enclosing function, which is why this helper has to return
	// void.
	_PREFHandle* handle = nullptr;
	ASSERT_EQ(PREFInit(kApp, &handle), B_OK);
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(handle, "settings", true, &set), B_OK);
	float frame[4] = {50, 50, 250, 200};
	int32 count = 7;
	float ratio = 0.5f;
	bool on = true;
	uint8 blob[3] = {0x00, 0xff, 0x10};
	// The entries are stored in the order in which kDump expects them back.
	ASSERT_EQ(PREFSetData(set, "Vistrel", frame, sizeof(frame), B_RECT_TYPE), B_OK);
	ASSERT_EQ(PREFSetData(set, "count", &count, sizeof(count), B_INT32_TYPE), B_OK);
	ASSERT_EQ(PREFSetData(set, "ratio", &ratio, sizeof(ratio), B_FLOAT_TYPE), B_OK);
	ASSERT_EQ(PREFSetData(set, "on", &on, 1, B_BOOL_TYPE), B_OK);
	// The length counts the terminating null, so "hello" takes 6 bytes, the size that kDump shows.
	ASSERT_EQ(PREFSetData(set, "title", "hello", 6, B_STRING_TYPE), B_OK);
	ASSERT_EQ(PREFSetData(set, "blob", blob, sizeof(blob), B_RAW_TYPE), B_OK);
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	ASSERT_EQ(PREFDisposeSet(&set), B_OK);

	ASSERT_EQ(PREFLoadSet(handle, "window/frame", true, &set), B_OK);
	int32 x = -3;
	ASSERT_EQ(PREFSetData(set, "x", &x, sizeof(x), B_INT32_TYPE), B_OK);
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	ASSERT_EQ(PREFDisposeSet(&set), B_OK);

	// The false selects the common settings where true selected the user's, so "shared" is found
	// only with --common.
	ASSERT_EQ(PREFLoadSet(handle, "shared", false, &set), B_OK);
	ASSERT_EQ(PREFSetData(set, "mode", "all", 4, B_STRING_TYPE), B_OK);
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	ASSERT_EQ(PREFDisposeSet(&set), B_OK);
	ASSERT_EQ(PREFShutdown(handle), B_OK);
}

// googletest builds a new fixture for each test, so every test starts with its own TempConfig and
// a freshly populated store and may change it freely.
class PrefsctlTest : public testing::Test {
protected:
	void SetUp() override
	{
		Populate();
		// An application's directory carries its name after "_LP_", so this one is listed as
		// "x-other". It exists in the user settings only, and the cases below expect it to be
		// unknown in the common ones.
		ASSERT_EQ(mkdir((fSettings.UserDir() + "/_LP_x-other").c_str(), 0777), 0);
	}

	TempConfig fSettings;
};

// A command line and what it must give. An expected error is the whole of
// standard error: one line.
struct CommandCase {
	// The tool's own name is left out, since Prefsctl adds it.
	std::vector<std::string> args;
	int exitCode;
	std::string out;
	std::string err;
};

// googletest finds this overload by the argument's type and uses it to show the row in its
// messages. The quotes keep an empty argument visible, such as the empty entry name in one of the
// "set" rows.
void PrintTo(const CommandCase& command, std::ostream* out)
{
	*out << "prefsctl";
	for (const std::string& arg : command.args)
		*out << " '" << arg << "'";
}

// One line per entry, with tabs between name, type code, size in bytes and value. The rectangle is
// four floats of 4 bytes, hence 16; the three raw bytes appear as six hex digits.
const char kDump[] =
	"Vistrel\tRECT\t16\t50 50 250 200\n"
	"count\tLONG\t4\t7\n"
	"ratio\tFLOT\t4\t0.5\n"
	"on\tBOOL\t1\ttrue\n"
	"title\tCSTR\t6\thello\n"
	"blob\tRAWT\t3\t00ff10\n";

// The rows come in three groups by exit code: 0 for an answer, 1 for a well-formed name that does
// not exist, 2 for a command line the tool rejects. An empty answer is not an error: "x-other"
// exists without sets and gives 0, while "x-nobody" gives 1. "window" is only the directory of
// "window/frame", so it is no set. 2147483648 is one more than a 'LONG' can hold. Rows with
// changing commands belong here only because they fail, as the test demands an unchanged tree.
const CommandCase kReadingCases[] = {
	{{"apps"}, 0, "x-other\nx-vnd.quarnel-Vistrel\n", ""},
	{{"apps", "--common"}, 0, "x-vnd.quarnel-Vistrel\n", ""},
	{{"sets", kApp}, 0, "settings\nwindow/frame\n", ""},
	{{"sets", kApp, "--common"}, 0, "shared\n", ""},
	{{"sets", "x-other"}, 0, "", ""},
	{{"dump", kApp, "settings"}, 0, kDump, ""},
	{{"dump", "--common", kApp, "shared"}, 0, "mode\tCSTR\t4\tall\n", ""},
	{{"get", kApp, "settings", "Vistrel"}, 0, "50 50 250 200\n", ""},
	{{"get", kApp, "window/frame", "x"}, 0, "-3\n", ""},
	{{"get", kApp, "settings", "blob"}, 0, "00ff10\n", ""},

	{{"sets", "x-nobody"}, 1, "",
		"prefsctl: no application \"x-nobody\" in the user settings\n"},
	{{"sets", "x-other", "--common"}, 1, "",
		"prefsctl: no application \"x-other\" in the common settings\n"},
	{{"dump", kApp, "missing"}, 1, "",
		"prefsctl: no set \"missing\" of \"x-vnd.quarnel-Vistrel\" in the user settings\n"},
	{{"dump", kApp, "shared"}, 1, "",
		"prefsctl: no set \"shared\" of \"x-vnd.quarnel-Vistrel\" in the user settings\n"},
	{{"dump", kApp, "window"}, 1, "",
		"prefsctl: no set \"window\" of \"x-vnd.quarnel-Vistrel\" in the user settings\n"},
	{{"get", kApp, "settings", "missing"}, 1, "",
		"prefsctl: no entry \"missing\" in \"settings\"\n"},
	{{"get", "x-nobody", "settings", "x"}, 1, "",
		"prefsctl: no application \"x-nobody\" in the user settings\n"},
	{{"watch", kApp, "missing"}, 1, "",
		"prefsctl: no set \"missing\" of \"x-vnd.quarnel-Vistrel\" in the user settings\n"},
	{{"delete", kApp, "settings", "missing"}, 1, "",
		"prefsctl: no entry \"missing\" in \"settings\"\n"},
	{{"remove-set", kApp, "missing"}, 1, "",
		"prefsctl: no set \"missing\" of \"x-vnd.quarnel-Vistrel\" in the user settings\n"},
	{{"remove-app", "x-nobody"}, 1, "",
		"prefsctl: no application \"x-nobody\" in the user or the common settings\n"},

	{{"sets", "x-vnd/evil"}, 2, "",
		"prefsctl: an application name may not contain \"/\": \"x-vnd/evil\"\n"},
	{{"remove-app", "a/b"}, 2, "",
		"prefsctl: an application name may not contain \"/\": \"a/b\"\n"},
	{{"dump", kApp, "../x-other"}, 2, "",
		"prefsctl: a set name is one or more parts joined by \"/\", none of them empty, "
		"\".\" or \"..\": \"../x-other\"\n"},
	{{"set", kApp, "/etc/passwd", "x", "LONG", "1"}, 2, "",
		"prefsctl: a set name is one or more parts joined by \"/\", none of them empty, "
		"\".\" or \"..\": \"/etc/passwd\"\n"},
	{{"set", kApp, "settings", "count", "LONG", "seven"}, 2, "",
		"prefsctl: cannot use \"seven\" as 'LONG': a 'LONG' is a whole number from "
		"-2147483648 to 2147483647\n"},
	{{"set", kApp, "settings", "count", "LONG", "2147483648"}, 2, "",
		"prefsctl: cannot use \"2147483648\" as 'LONG': a 'LONG' is a whole number from "
		"-2147483648 to 2147483647\n"},
	{{"set", kApp, "settings", "ratio", "FLOT", "1.5x"}, 2, "",
		"prefsctl: cannot use \"1.5x\" as 'FLOT': a 'FLOT' is a number\n"},
	{{"set", kApp, "settings", "on", "BOOL", "maybe"}, 2, "",
		"prefsctl: cannot use \"maybe\" as 'BOOL': a 'BOOL' is true or false\n"},
	{{"set", kApp, "settings", "Vistrel", "RECT", "1", "2", "3"}, 2, "",
		"prefsctl: cannot use \"1 2 3\" as 'RECT': a rectangle is four numbers: "
		"left top right bottom\n"},
	{{"set", kApp, "settings", "blob", "RAWT", "abc"}, 2, "",
		"prefsctl: cannot use \"abc\" as 'RAWT': hex bytes need two digits each\n"},
	{{"set", kApp, "settings", "count", "LONGER", "1"}, 2, "",
		"prefsctl: a type is four characters, such as LONG: \"LONGER\"\n"},
	{{"set", kApp, "settings", "", "LONG", "1"}, 2, "",
		"prefsctl: an entry name may not be empty\n"},
	{{}, 2, "", "prefsctl: no command; see prefsctl --help\n"},
	{{"frobnicate"}, 2, "", "prefsctl: no command \"frobnicate\"; see prefsctl --help\n"},
	{{"sets"}, 2, "",
		"prefsctl: wrong arguments, expected: prefsctl sets APP [--common]; "
		"see prefsctl sets --help\n"},
	{{"apps", "extra"}, 2, "",
		"prefsctl: wrong arguments, expected: prefsctl apps [--common]; "
		"see prefsctl apps --help\n"},
	{{"apps", "--verbose"}, 2, "",
		"prefsctl: no option \"--verbose\"; see prefsctl apps --help\n"},
	{{"remove-app", kApp, "--common"}, 2, "",
		"prefsctl: --common does not apply to remove-app; see prefsctl remove-app --help\n"},
};

class PrefsctlCommandTest : public PrefsctlTest,
	public testing::WithParamInterface<CommandCase> {
};

TEST_P(PrefsctlCommandTest, GivesItsExitCodeAndOutput)
{
	const CommandCase& command = GetParam();
	// Taken after SetUp has filled the store, so a difference later can only come from the
	// command.
	std::string before = FileTree(fSettings.Root());
	ChildResult result = Prefsctl(command.args);
	EXPECT_EQ(result.exitCode, command.exitCode);
	EXPECT_EQ(result.out, command.out);
	EXPECT_EQ(result.err, command.err);
	// None of these commands may change the store, whatever it gives.
	EXPECT_EQ(FileTree(fSettings.Root()), before);
}

INSTANTIATE_TEST_SUITE_P(Prefsctl, PrefsctlCommandTest, testing::ValuesIn(kReadingCases),
	[](const testing::TestParamInfo<CommandCase>& info) {
		return CaseName(info.index, info.param.args);
	});

TEST_F(PrefsctlTest, HelpIsOfferedForTheToolAndEveryCommand)
{
	ChildResult overview = Prefsctl({"--help"});
	EXPECT_EQ(overview.exitCode, 0);
	EXPECT_TRUE(overview.out.starts_with("usage: prefsctl COMMAND")) << overview.out;
	EXPECT_EQ(overview.err, "");
	// Both spellings, "COMMAND --help" and "help COMMAND", must lead to the same usage line.
	for (const char* command : {"apps", "sets", "dump", "get", "set", "delete", "remove-set",
			"remove-app", "watch"}) {
		// Names the command in a failure message, which the line number inside the loop cannot do.
		SCOPED_TRACE(command);
		for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
				{command, "--help"}, {"help", command}}) {
			ChildResult help = Prefsctl(args);
			EXPECT_EQ(help.exitCode, 0);
			// The space after the command is part of the check: without it, the help of "sets"
			// would also pass for "set".
			EXPECT_TRUE(help.out.starts_with(std::string("usage: prefsctl ") + command + " "))
				<< help.out;
		}
	}
}

TEST(PrefsctlEmptyTest, ReadingANonexistentStoreMakesNothing)
{
	// This is a plain TEST with a TempConfig of its own, so Populate does not run and there is no
	// application to find.
	TempConfig settings;
	// The settings directories themselves are missing.
	rmdir(settings.UserDir().c_str());
	rmdir(settings.CommonDir().c_str());
	// The snapshot follows the two rmdir calls, so a settings directory that a command creates
	// again would show up as a difference.
	std::string before = FileTree(settings.Root());

	// Listing applications succeeds with an empty list, while the commands that name an
	// application fail with 1 because it does not exist.
	EXPECT_EQ(Prefsctl({"apps"}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"apps", "--common"}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"sets", kApp}).exitCode, 1);
	EXPECT_EQ(Prefsctl({"dump", kApp, "settings"}).exitCode, 1);
	EXPECT_EQ(Prefsctl({"get", kApp, "settings", "Vistrel"}).exitCode, 1);
	EXPECT_EQ(Prefsctl({"watch", kApp, "settings"}).exitCode, 1);
	EXPECT_EQ(Prefsctl({"remove-app", kApp}).exitCode, 1);
	EXPECT_EQ(FileTree(settings.Root()), before);
}

// Each row stores a value with "set" and reads it back with "get".
struct RoundTrip {
	std::vector<std::string> value; // TYPE and VALUE arguments
	// What "get" prints, without the final newline.
	std::string shown;
};

// The text shown may differ from the text given. A rectangle may come as one argument with commas
// and spaces or as four arguments, "1" is shown as true, hex digits come back in lower case and a
// tab as \x09. Separate words are joined by one space. The "--" ends the options, so that
// "--common" is stored as a value. 0.1 has no exact float, yet must be shown as typed.
const RoundTrip kRoundTrips[] = {
	{{"RECT", "1,2.5, 3 -4"}, "1 2.5 3 -4"},
	{{"RECT", "10", "20", "30", "40"}, "10 20 30 40"},
	{{"LONG", "-2147483648"}, "-2147483648"},
	{{"FLOT", "0.1"}, "0.1"},
	{{"BOOL", "false"}, "false"},
	{{"BOOL", "1"}, "true"},
	{{"CSTR", "two", "words"}, "two words"},
	{{"CSTR", "--", "--common"}, "--common"},
	{{"CSTR", "tab\there"}, "tab\\x09here"},
	{{"RAWT", "DEADbeef"}, "deadbeef"},
};

void PrintTo(const RoundTrip& trip, std::ostream* out)
{
	for (const std::string& arg : trip.value)
		*out << " '" << arg << "'";
}

// Built on PrefsctlTest, so each row writes into a fresh "settings" set and cannot see the entry
// of another row.
class PrefsctlRoundTripTest : public PrefsctlTest,
	public testing::WithParamInterface<RoundTrip> {
};

TEST_P(PrefsctlRoundTripTest, SetThenGetShowsTheValue)
{
	// Populate stores no "entry", so what "get" shows later can only come from this "set".
	std::vector<std::string> args = {"set", kApp, "settings", "entry"};
	args.insert(args.end(), GetParam().value.begin(), GetParam().value.end());
	ChildResult set = Prefsctl(args);
	// Without a successful "set" the checks below would say nothing, so the test stops here and
	// shows the tool's error.
	ASSERT_EQ(set.exitCode, 0) << set.err;
	EXPECT_EQ(set.out, "");
	ChildResult get = Prefsctl({"get", kApp, "settings", "entry"});
	EXPECT_EQ(get.exitCode, 0) << get.err;
	EXPECT_EQ(get.out, GetParam().shown + "\n");
	// The other entries are kept.
	EXPECT_EQ(Prefsctl({"get", kApp, "settings", "count"}).out, "7\n");
}

INSTANTIATE_TEST_SUITE_P(Prefsctl, PrefsctlRoundTripTest, testing::ValuesIn(kRoundTrips),
	[](const testing::TestParamInfo<RoundTrip>& info) {
		// For example, the row with the smallest 'LONG' is named "2_LONG__2147483648", its minus
		// sign turned into an underscore.
		return CaseName(info.index, info.param.value);
	});

TEST_F(PrefsctlTest, SetReplacesAnEntryOfAnotherType)
{
	ASSERT_EQ(Prefsctl({"set", kApp, "settings", "count", "CSTR", "many"}).exitCode, 0);
	ChildResult dump = Prefsctl({"dump", kApp, "settings"});
	// Type and size must both follow the new value: "many" and its null make 5 bytes where the
	// 'LONG' had 4. Searching for the line leaves the entry's place in the dump open.
	EXPECT_NE(dump.out.find("count\tCSTR\t5\tmany\n"), std::string::npos) << dump.out;
}

TEST_F(PrefsctlTest, SetMakesANewSetAndApplication)
{
	// Neither the application nor the directory "fresh" exists beforehand; "set" has to make both.
	// The later --common call makes a separate set in the other tree, and the option is accepted
	// before or after the names.
	ASSERT_EQ(Prefsctl({"set", "x-new", "fresh/set", "n", "LONG", "1"}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"sets", "x-new"}).out, "fresh/set\n");
	ASSERT_EQ(Prefsctl({"set", "--common", "x-new", "c", "n", "LONG", "2"}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"get", "x-new", "c", "n", "--common"}).out, "2\n");
}

TEST_F(PrefsctlTest, DeleteRemovesTheEntryOnly)
{
	ChildResult deleted = Prefsctl({"delete", kApp, "settings", "count"});
	ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
	// Exit code 1 means that the entry is not found; "ratio" shows that its neighbours survived
	// the rewrite.
	EXPECT_EQ(Prefsctl({"get", kApp, "settings", "count"}).exitCode, 1);
	EXPECT_EQ(Prefsctl({"get", kApp, "settings", "ratio"}).out, "0.5\n");
}

TEST_F(PrefsctlTest, RemoveSetDeletesTheFile)
{
	ASSERT_EQ(Prefsctl({"remove-set", kApp, "window/frame"}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"sets", kApp}).out, "settings\n");
	struct stat info;
	// Looks at the file itself, so the test does not rest on the tool's own listing alone.
	EXPECT_NE(stat(fSettings.SetPath(kApp, "window/frame").c_str(), &info), 0);
	ASSERT_EQ(Prefsctl({"remove-set", kApp, "shared", "--common"}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"sets", kApp, "--common"}).out, "");
}

TEST_F(PrefsctlTest, RemoveAppEmptiesBothTreesAndMakesNoNewOne)
{
	ASSERT_EQ(Prefsctl({"remove-app", kApp}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"sets", kApp}).out, "");
	EXPECT_EQ(Prefsctl({"sets", kApp, "--common"}).out, "");

	// An application with user settings only gets no common tree.
	ASSERT_EQ(Prefsctl({"set", "x-user-only", "s", "n", "LONG", "1"}).exitCode, 0);
	ASSERT_EQ(Prefsctl({"remove-app", "x-user-only"}).exitCode, 0);
	// The application emptied above is still listed, so remove-app takes away the sets but keeps
	// the application's directory. What must not appear is "x-user-only".
	EXPECT_EQ(Prefsctl({"apps", "--common"}).out, "x-vnd.quarnel-Vistrel\n");
}

TEST_F(PrefsctlTest, ChangeWaitsForARunningProgramAndKeepsItsSave)
{
	// This process plays the running program: it holds the set's file
	// while prefsctl wants to change it, and saves an entry of its own.
	_PREFHandle* handle = nullptr;
	ASSERT_EQ(PREFInit(kApp, &handle), B_OK);
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(handle, "settings", true, &set), B_OK);
	_PREFTransaction* transaction = nullptr;
	// From here until PREFEndTransaction this process holds the set, and the tool's own change has
	// to wait.
	ASSERT_EQ(PREFBeginTransaction(set, &transaction), B_OK);

	// Start is used instead of Run because the tool must be running while this process goes on to
	// save.
	ChildProcess change({PREFSCTL, "set", kApp, "settings", "fromTool", "LONG", "1"});
	ASSERT_TRUE(change.Start());
	// Half a second lets the tool reach the held set before this process saves.
	usleep(500000);
	int32 value = 2;
	ASSERT_EQ(PREFSetData(set, "fromProgram", &value, sizeof(value), B_INT32_TYPE), B_OK);
	// The save has to come before the transaction ends, so that the tool finds "fromProgram" in
	// the file when its turn comes.
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	ASSERT_EQ(PREFEndTransaction(transaction), B_OK);

	// Waiting any earlier would fail: the tool cannot finish while the transaction is open and
	// would be killed after 20 seconds.
	ChildResult result = change.Wait(20000);
	EXPECT_EQ(result.exitCode, 0) << result.err;
	// Both entries must be there. A tool that had read the set before waiting and then saved that
	// older copy would have wiped out "fromProgram".
	EXPECT_EQ(Prefsctl({"get", kApp, "settings", "fromProgram"}).out, "2\n");
	EXPECT_EQ(Prefsctl({"get", kApp, "settings", "fromTool"}).out, "1\n");
	// The set goes before the handle it was loaded from, the same order as in Populate.
	PREFDisposeSet(&set);
	PREFShutdown(handle);
}

}
