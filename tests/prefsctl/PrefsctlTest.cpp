// prefsctl end to end: command lines against a small store, and what they
// print, change and leave alone.
#include "ChildProcess.h"
#include "Prefsctl.h"
#include "Files.h"
#include "TemporaryHome.h"

#include "libprefs.h"

#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kApp[] = "x-vnd.quarnel-Vistrel";

// A test name from a row's number and its arguments.
std::string
CaseName(size_t index, const std::vector<std::string>& args)
{
	// The number comes first because GoogleTest needs unique names, and two rows can have the same
	// arguments once these are cut to 24 bytes. Row 2 with "sets" and "x-other" becomes
	// "2_sets_x_other".
	std::string name = std::to_string(index);
	for (const std::string& arg : args) {
		name += "_";
		// Names may hold letters, digits and underscores, so other bytes turn into "_". The cast
		// is needed because isalnum is undefined for negative values, which the UTF-8 bytes in
		// some rows would be where char is signed.
		for (char c : arg.substr(0, 24))
			name += isalnum((unsigned char)c) ? c : '_';
	}
	return name;
}

// A store to look into: this program's settings with an entry of every
// type the tool decodes and one it does not, a set in a subdirectory, a
// common set, and an application without sets.
void
Populate()
{
	_PREFHandle* handle = nullptr;
	// The ASSERT macros return from the function on failure, which is why Populate has to return
	// void.
	ASSERT_EQ(PREFInit(kApp, &handle), B_OK);
	_PREFSet* set = nullptr;
	// The third argument picks the tree: true is the user settings, false the common ones that
	// prefsctl reaches with --common.
	ASSERT_EQ(PREFLoadSet(handle, "settings", true, &set), B_OK);
	// A rectangle is stored as four floats, left, top, right and bottom, hence the 16 bytes that
	// kDump expects for it.
	float frame[4] = {50, 50, 250, 200};
	int32 count = 7;
	float ratio = 0.5f;
	bool on = true;
	uint8 blob[3] = {0x00, 0xff, 0x10};
	ASSERT_EQ(PREFSetData(set, "Vistrel", frame, sizeof(frame), B_RECT_TYPE), B_OK);
	ASSERT_EQ(PREFSetData(set, "count", &count, sizeof(count), B_INT32_TYPE), B_OK);
	ASSERT_EQ(PREFSetData(set, "ratio", &ratio, sizeof(ratio), B_FLOAT_TYPE), B_OK);
	ASSERT_EQ(PREFSetData(set, "on", &on, 1, B_BOOL_TYPE), B_OK);
	// The size counts the terminating null, so "hello" is stored, and later dumped, with 6 bytes.
	ASSERT_EQ(PREFSetData(set, "title", "hello", 6, B_STRING_TYPE), B_OK);
	// The null byte and 0xff show that raw data is printed by its size and digit by digit, as
	// 00ff10.
	ASSERT_EQ(PREFSetData(set, "blob", blob, sizeof(blob), B_RAW_TYPE), B_OK);
	// The set is saved before it is disposed of, since prefsctl runs in other processes and sees
	// what is in the store, not what is in this one's memory.
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	ASSERT_EQ(PREFDisposeSet(&set), B_OK);

	// A slash in a set name puts the file into a subdirectory. That "window" alone is then a
	// directory and not a set is tested by one of the dump rows.
	ASSERT_EQ(PREFLoadSet(handle, "window/frame", true, &set), B_OK);
	int32 x = -3;
	ASSERT_EQ(PREFSetData(set, "x", &x, sizeof(x), B_INT32_TYPE), B_OK);
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	ASSERT_EQ(PREFDisposeSet(&set), B_OK);

	// This set is in the common tree alone, so a dump of "shared" without --common must fail.
	ASSERT_EQ(PREFLoadSet(handle, "shared", false, &set), B_OK);
	ASSERT_EQ(PREFSetData(set, "mode", "all", 4, B_STRING_TYPE), B_OK);
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	ASSERT_EQ(PREFDisposeSet(&set), B_OK);
	ASSERT_EQ(PREFShutdown(handle), B_OK);
}

// The bytes and type of an entry as the store holds them, read in this
// process.
struct StoredItem {
	// Stays false whether the store cannot be opened, the set cannot be loaded or the entry is not
	// there; callers cannot tell these apart.
	bool found = false;
	type_code type = 0;
	std::string bytes;
};

// Goes to the store through the library and not through prefsctl, so a mistake that "set" and
// "get" share could not hide from a test that compares these bytes.
StoredItem
ReadStored(const std::string& setName, const std::string& name)
{
	StoredItem item;
	_PREFHandle* handle = nullptr;
	if (PREFInit(kApp, &handle) != B_OK)
		return item;
	_PREFSet* set = nullptr;
	if (PREFLoadSet(handle, setName.c_str(), true, &set) == B_OK) {
		const void* data = nullptr;
		ssize_t size = 0;
		if (PREFGetData(set, name.c_str(), &data, &size, &item.type) == B_OK) {
			item.found = true;
			// The bytes are copied while the set is still loaded, because the pointer comes from
			// the library and is not to be used after the set is disposed of. The size is given
			// since the data may hold null bytes.
			item.bytes.assign(static_cast<const char*>(data), size);
		}
		PREFDisposeSet(&set);
	}
	// Reached whether or not the set was loaded, so the handle from a successful PREFInit is shut
	// down on both paths.
	PREFShutdown(handle);
	return item;
}

// Every test on this fixture starts from the same freshly filled store, so tests may change it
// without regard to each other or to their order.
class PrefsctlTest : public testing::Test {
protected:
	void SetUp() override
	{
		Populate();
		// The directory is made directly, without a set in it. The rows expect "x-other" from
		// apps, so the prefix "_LP_" is not part of the name shown, and "sets x-other" succeeds
		// with no output.
		ASSERT_EQ(mkdir((fSettings.UserSettings() + "/_LP_x-other").c_str(), 0777), 0);
	}

	// A member is constructed before SetUp runs, so the temporary home is in place when Populate
	// opens the store.
	TemporaryHome fSettings;
};

// A command line and what it must give. An expected error is the whole of
// standard error: one line.
struct CommandCase {
	// The arguments after the program's name, which Prefsctl supplies.
	std::vector<std::string> args;
	int exitCode;
	std::string out;
	std::string err;
};

// GoogleTest uses this when it shows the parameter of a failed row, giving a command line one can
// read in place of the raw bytes of the struct.
void
PrintTo(const CommandCase& command, std::ostream* out)
{
	*out << "prefsctl";
	for (const std::string& arg : command.args)
		*out << " '" << arg << "'";
}

// Each line holds the name, type, size in bytes and value with tabs between them, in the order in
// which Populate stored the entries.
const char kDump[] =
	"Vistrel\tRECT\t16\t50 50 250 200\n"
	"count\tLONG\t4\t7\n"
	"ratio\tFLOT\t4\t0.5\n"
	"on\tBOOL\t1\ttrue\n"
	"title\tCSTR\t6\thello\n"
	"blob\tRAWT\t3\t00ff10\n";

// A macro and not a constant, so that the compiler can join it to the string literals that follow
// it, here and in a row of the table.
#define kExportHeader "# \"x-vnd.quarnel-Vistrel\" in the user settings, from prefsctl export\n"

// The lines are those of a dump without the size, under the name of their set in brackets. The
// common set "shared" is absent because export takes one tree at a time.
const char kExport[] = kExportHeader
	"[settings]\n"
	"Vistrel\tRECT\t50 50 250 200\n"
	"count\tLONG\t7\n"
	"ratio\tFLOT\t0.5\n"
	"on\tBOOL\ttrue\n"
	"title\tCSTR\thello\n"
	"blob\tRAWT\t00ff10\n"
	"[window/frame]\n"
	"x\tLONG\t-3\n";

#define FLOAT_RANGE \
	"a number from -3.4028235e+38 to 3.4028235e+38 (1e-45 is the smallest " \
	"beside 0), inf, -inf or nan"

// What prefsctl says of an application name it refuses, before the name.
#define APP_NAME_RULE "an application name is not empty, \".\" or \"..\" and holds no \"/\": "

// Exit code 1 means that something named is not there, 2 that the command line itself is refused.
// The "set" and "delete" rows all fail, so the store stays as it was. Some values lie just past a
// limit: 2147483648 is one more than the largest LONG, and nan(0x800000) needs a 24th bit where a
// float's fraction has 23. The check counts 3 sets: settings, window/frame and the common shared.
// A real newline in an entry name and a typed \n name the same entry and are shown alike.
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

	{{"sets", "x-nobody"}, 1, "", "prefsctl: no application \"x-nobody\" in the user settings\n"},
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

	{{"sets", "x-vnd/evil"}, 2, "", "prefsctl: " APP_NAME_RULE "\"x-vnd/evil\"\n"},
	{{"remove-app", "a/b"}, 2, "", "prefsctl: " APP_NAME_RULE "\"a/b\"\n"},
	// Application names that would name the settings directory itself, or
	// the directory above it, are refused as set names of that kind are.
	{{"set", "", "s", "a", "LONG", "1"}, 2, "", "prefsctl: " APP_NAME_RULE "\"\"\n"},
	{{"set", "..", "s", "a", "LONG", "1"}, 2, "", "prefsctl: " APP_NAME_RULE "\"..\"\n"},
	{{"set", ".", "s", "a", "LONG", "1"}, 2, "", "prefsctl: " APP_NAME_RULE "\".\"\n"},
	{{"sets", ".."}, 2, "", "prefsctl: " APP_NAME_RULE "\"..\"\n"},
	{{"dump", "", "settings"}, 2, "", "prefsctl: " APP_NAME_RULE "\"\"\n"},
	{{"delete", ".", "settings", "x"}, 2, "", "prefsctl: " APP_NAME_RULE "\".\"\n"},
	{{"export", ".."}, 2, "", "prefsctl: " APP_NAME_RULE "\"..\"\n"},
	{{"import", ".."}, 2, "", "prefsctl: " APP_NAME_RULE "\"..\"\n"},
	{{"check", ""}, 2, "", "prefsctl: " APP_NAME_RULE "\"\"\n"},
	{{"remove-set", "..", "settings"}, 2, "", "prefsctl: " APP_NAME_RULE "\"..\"\n"},
	{{"remove-app", "."}, 2, "", "prefsctl: " APP_NAME_RULE "\".\"\n"},
	{{"watch", "", "settings"}, 2, "", "prefsctl: " APP_NAME_RULE "\"\"\n"},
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
		"prefsctl: cannot use \"1.5x\" as 'FLOT': a 'FLOT' is " FLOAT_RANGE "\n"},
	{{"set", kApp, "settings", "ratio", "FLOT", "1e39"}, 2, "",
		"prefsctl: cannot use \"1e39\" as 'FLOT': a 'FLOT' is " FLOAT_RANGE "\n"},
	{{"set", kApp, "settings", "ratio", "FLOT", "nan(0x800000)"}, 2, "",
		"prefsctl: cannot use \"nan(0x800000)\" as 'FLOT': a 'FLOT' is " FLOAT_RANGE "\n"},
	{{"set", kApp, "settings", "on", "BOOL", "maybe"}, 2, "",
		"prefsctl: cannot use \"maybe\" as 'BOOL': a 'BOOL' is true or false\n"},
	{{"set", kApp, "settings", "Vistrel", "RECT", "1", "2", "3"}, 2, "",
		"prefsctl: cannot use \"1 2 3\" as 'RECT': a rectangle is four numbers: "
		"left top right bottom\n"},
	{{"set", kApp, "settings", "blob", "RAWT", "abc"}, 2, "",
		"prefsctl: cannot use \"abc\" as 'RAWT': hex bytes need two digits each\n"},
	{{"set", kApp, "settings", "count", "LONGER", "1"}, 2, "",
		"prefsctl: a type is four characters, such as LONG, or 0x and eight hex digits: "
		"\"LONGER\"\n"},
	{{"set", kApp, "settings", "count", "0x1234567g", "1"}, 2, "",
		"prefsctl: a type is four characters, such as LONG, or 0x and eight hex digits: "
		"\"0x1234567g\"\n"},
	{{"set", kApp, "settings", "any", "ANYT", "00"}, 2, "", "prefsctl: 'ANYT' cannot be stored\n"},
	{{"set", kApp, "settings", "blob", "RAWT", ""}, 2, "",
		"prefsctl: cannot use \"\" as 'RAWT': an entry holds at least one byte\n"},
	{{"set", kApp, "settings", "ratio", "FLOT", "hex:"}, 2, "",
		"prefsctl: cannot use \"hex:\" as 'FLOT': an entry holds at least one byte\n"},
	{{"set", kApp, "settings", "title", "CSTR", "C:\\dir"}, 2, "",
		"prefsctl: cannot use \"C:\\\\dir\" as 'CSTR': a backslash begins \\\\, \\t, \\n, "
		"\\r or \\x and two hex digits\n"},
	// Types are kept: the row also shows that nothing was stored.
	{{"set", kApp, "settings", "count", "CSTR", "many"}, 2, "",
		"prefsctl: the entry \"count\" holds a 'LONG'; --force stores a 'CSTR' in its place\n"},
	{{"get", kApp, "settings", "bad\\q"}, 2, "",
		"prefsctl: cannot read the entry name \"bad\\\\q\": a backslash begins \\\\, \\t, \\n, "
		"\\r or \\x and two hex digits\n"},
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
	{{"get", kApp, "settings", "count", "--force"}, 2, "",
		"prefsctl: --force does not apply to get; see prefsctl get --help\n"},
	{{"set", kApp, "settings", "count", "LONG", "1", "--replace"}, 2, "",
		"prefsctl: --replace does not apply to set; see prefsctl set --help\n"},
	// What the user typed is shown escaped too.
	{{"frob\x1b]0;owned\x07"}, 2, "",
		"prefsctl: no command \"frob\\x1b]0;owned\\x07\"; see prefsctl --help\n"},
	{{"apps", "--\x1b[2J"}, 2, "",
		"prefsctl: no option \"--\\x1b[2J\"; see prefsctl apps --help\n"},
	{{"get", kApp, "settings", "no\nentry"}, 1, "",
		"prefsctl: no entry \"no\\nentry\" in \"settings\"\n"},
	{{"get", kApp, "settings", "no\\nentry"}, 1, "",
		"prefsctl: no entry \"no\\nentry\" in \"settings\"\n"},

	{{"check"}, 0, "3 sets checked, none damaged\n", ""},
	{{"check", kApp}, 0, "3 sets checked, none damaged\n", ""},
	{{"check", "x-other"}, 0, "0 sets checked, none damaged\n", ""},
	{{"check", "x-nobody"}, 1, "",
		"prefsctl: no application \"x-nobody\" in the user or the common settings\n"},
	{{"check", "--common"}, 2, "",
		"prefsctl: --common does not apply to check; see prefsctl check --help\n"},
	{{"export", kApp, "window/frame"}, 0, kExportHeader "[window/frame]\nx\tLONG\t-3\n", ""},
	{{"export", kApp, "--common"}, 0,
		"# \"x-vnd.quarnel-Vistrel\" in the common settings, from prefsctl export\n"
		"[shared]\nmode\tCSTR\tall\n",
		""},
	{{"export", kApp}, 0, kExport, ""},
	{{"export", "x-other"}, 0, "# \"x-other\" in the user settings, from prefsctl export\n", ""},
	{{"export", kApp, "missing"}, 1, "",
		"prefsctl: no set \"missing\" of \"x-vnd.quarnel-Vistrel\" in the user settings\n"},
	{{"export", "x-nobody"}, 1, "",
		"prefsctl: no application \"x-nobody\" in the user settings\n"},
	{{"export"}, 2, "",
		"prefsctl: wrong arguments, expected: prefsctl export APP [SET] [--common]; "
		"see prefsctl export --help\n"},
};

// Joins the filled store to the table, so each row is a test of its own with its own store, and no
// row sees what another did.
class PrefsctlCommandTest : public PrefsctlTest,
							public testing::WithParamInterface<CommandCase> {};

TEST_P(PrefsctlCommandTest, GivesItsExitCodeAndOutput)
{
	const CommandCase& command = GetParam();
	// Taken after SetUp, so the filled store is what the tree is compared with at the end.
	std::string before = FileTree(fSettings.Root());
	ChildResult result = Prefsctl(command.args);
	EXPECT_EQ(result.exitCode, command.exitCode);
	EXPECT_EQ(result.out, command.out);
	EXPECT_EQ(result.err, command.err);
	// None of these commands may change the store, whatever it gives.
	EXPECT_EQ(FileTree(fSettings.Root()), before);
}

// The last argument gives the tests names made from their command lines; by default they would
// have just a number.
INSTANTIATE_TEST_SUITE_P(Prefsctl, PrefsctlCommandTest, testing::ValuesIn(kReadingCases),
	[](const testing::TestParamInfo<CommandCase>& test) {
		return CaseName(test.index, test.param.args);
	});

TEST_F(PrefsctlTest, HelpIsOfferedForTheToolAndEveryCommand)
{
	ChildResult overview = Prefsctl({"--help"});
	EXPECT_EQ(overview.exitCode, 0);
	EXPECT_TRUE(overview.out.starts_with("usage: prefsctl COMMAND")) << overview.out;
	EXPECT_EQ(overview.err, "");
	for (const char* command : {"apps", "sets", "dump", "get", "set", "delete", "export", "import",
			 "check", "remove-set", "remove-app", "watch"}) {
		SCOPED_TRACE(command);
		// Both ways of asking, "COMMAND --help" and "help COMMAND", must lead to the usage of that
		// command.
		for (const std::vector<std::string>& args :
			std::vector<std::vector<std::string>>{{command, "--help"}, {"help", command}}) {
			ChildResult help = Prefsctl(args);
			EXPECT_EQ(help.exitCode, 0);
			// The space at the end keeps the usage of "sets" from passing for that of "set".
			EXPECT_TRUE(help.out.starts_with(std::string("usage: prefsctl ") + command + " "))
				<< help.out;
		}
	}
}

TEST_F(PrefsctlTest, HelpSaysHowTheEnvironmentIsRead)
{
	ChildResult overview = Prefsctl({"--help"});
	// These phrases are matched to the letter. One includes a line break, so wrapping the help
	// text differently makes the test fail although the words are the same.
	for (const char* text :
		{"seconds up to 3999", "milliseconds from 4000 to 499999", "microseconds from 500000",
			"first directory of\n$XDG_CONFIG_DIRS", "--version", "nan(0x400001)"})
		EXPECT_NE(overview.out.find(text), std::string::npos) << text;
}

TEST_F(PrefsctlTest, VersionNamesTheToolAndTheStore)
{
	ChildResult version = Prefsctl({"--version"});
	EXPECT_EQ(version.exitCode, 0);
	EXPECT_TRUE(version.out.starts_with("prefsctl ")) << version.out;
	// The newlines on both sides require the store's name and version to fill a line of their own.
	// The version is written out, so a store that reports another one needs this text changed with
	// it.
	EXPECT_NE(version.out.find("\nstore: simple libprefs.so version 1.2.4\n"), std::string::npos)
		<< version.out;
}

TEST_F(PrefsctlTest, HelpIsAskedForBeforeTheValuesOnly)
{
	// Before a command's values, -h and --help ask for its help and change
	// nothing; in the place of a value they are the value.
	std::string before = FileTree(fSettings.Root());
	// In the first row -h stands where the type belongs, before the value, so it asks for help.
	// "get" takes no value, so there it asks for help even after the last argument. The last row
	// has everything needed to store an entry and must still store nothing.
	for (const std::vector<std::string>& args :
		std::vector<std::vector<std::string>>{{"set", kApp, "settings", "entry", "-h"},
			{"get", kApp, "settings", "count", "-h"}, {"dump", "--help", kApp},
			{"set", "-h", kApp, "settings", "entry", "CSTR", "x"}}) {
		ChildResult help = Prefsctl(args);
		EXPECT_EQ(help.exitCode, 0);
		EXPECT_TRUE(help.out.starts_with("usage: prefsctl " + args[0] + " ")) << help.out;
	}
	EXPECT_EQ(FileTree(fSettings.Root()), before);
	// The row with -h right after "set" would have made this entry if it had been carried out.
	EXPECT_EQ(ReadStored("settings", "entry").found, false);
	ASSERT_EQ(Prefsctl({"set", kApp, "settings", "entry", "CSTR", "-h"}).exitCode, 0);
	// The length 3 takes in the terminating null, which is stored with a CSTR: '-', 'h' and the
	// null.
	EXPECT_EQ(ReadStored("settings", "entry").bytes, std::string("-h", 3));
}

// Does not use the fixture, because its SetUp would fill the store that has to be missing here.
TEST(PrefsctlEmptyTest, ReadingANonexistentStoreMakesNothing)
{
	TemporaryHome settings;
	// The settings directories themselves are missing.
	rmdir(settings.UserSettings().c_str());
	rmdir(settings.CommonSettings().c_str());
	// Recorded after the directories were removed, so a command that makes one of them again
	// changes the tree and is noticed.
	std::string before = FileTree(settings.Root());

	// Listing the applications of a store that does not exist succeeds, while the commands below
	// name something that is missing and give 1.
	EXPECT_EQ(Prefsctl({"apps"}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"apps", "--common"}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"sets", kApp}).exitCode, 1);
	EXPECT_EQ(Prefsctl({"dump", kApp, "settings"}).exitCode, 1);
	EXPECT_EQ(Prefsctl({"get", kApp, "settings", "Vistrel"}).exitCode, 1);
	// The watch has to end at once with an error and not wait for the set to appear.
	EXPECT_EQ(Prefsctl({"watch", kApp, "settings"}).exitCode, 1);
	EXPECT_EQ(Prefsctl({"remove-app", kApp}).exitCode, 1);
	EXPECT_EQ(FileTree(settings.Root()), before);
}

// Each row stores a value with "set", reads it back with "get", and stores
// what get showed: the store must then hold the same bytes again.
struct RoundTrip {
	// The first element is the type, which the test uses again when it stores the value a second
	// time. Further elements are joined with spaces, so "two" and "words" store "two words".
	std::vector<std::string> value; // TYPE and VALUE arguments
	// What get prints, without the newline at its end.
	std::string shown;
};

// Numbers may be parted by commas or spaces and come back in a short form that gives the same
// bytes. Data that does not fit its type is shown as hex: two bytes for a RECT, or a BOOL of 02.
// "hex:616263" stores "abc" without a null, so it is shown as hex too, while real text that begins
// with "hex:" has its first letter written as \x68 to keep the two apart. Valid letters such as é
// stay, but control characters, the direction override and broken UTF-8 are escaped.
const RoundTrip kRoundTrips[] = {
	{{"RECT", "1,2.5, 3 -4"}, "1 2.5 3 -4"},
	{{"RECT", "10", "20", "30", "40"}, "10 20 30 40"},
	{{"RECT", "1e-45 -0 inf nan"}, "1e-45 -0 inf nan"},
	{{"RECT", "hex:0102"}, "hex:0102"},
	{{"LONG", "-2147483648"}, "-2147483648"},
	{{"LONG", "+7"}, "7"},
	{{"LONG", "hex:010203"}, "hex:010203"},
	{{"FLOT", "0.1"}, "0.1"},
	{{"FLOT", "1e-45"}, "1e-45"},
	{{"FLOT", "1.17549435e-38"}, "1.1754944e-38"},
	{{"FLOT", "3.4028235e+38"}, "3.4028235e+38"},
	{{"FLOT", "-0"}, "-0"},
	{{"FLOT", "-inf"}, "-inf"},
	{{"FLOT", "nan"}, "nan"},
	{{"FLOT", "-nan"}, "-nan"},
	{{"FLOT", "nan(0x1)"}, "nan(0x1)"},
	{{"FLOT", "-nan(0x7fffff)"}, "-nan(0x7fffff)"},
	{{"BOOL", "false"}, "false"},
	{{"BOOL", "1"}, "true"},
	{{"BOOL", "hex:02"}, "hex:02"},
	{{"CSTR", "two", "words"}, "two words"},
	{{"CSTR", "--", "--common"}, "--common"},
	{{"CSTR", "-h"}, "-h"},
	{{"CSTR", "--help"}, "--help"},
	{{"CSTR", "-5", "--help", "-h"}, "-5 --help -h"},
	{{"CSTR", ""}, ""},
	{{"CSTR", "tab\there"}, "tab\\there"},
	{{"CSTR", "back\\\\slash"}, "back\\\\slash"},
	{{"CSTR", "line\\none"}, "line\\none"},
	{{"CSTR", "\x1b]0;owned\x07\x1b[2J"}, "\\x1b]0;owned\\x07\\x1b[2J"},
	{{"CSTR", "nul\\x00inside"}, "nul\\x00inside"},
	{{"CSTR", "caf\xc3\xa9 \xe2\x82\xac"}, "caf\xc3\xa9 \xe2\x82\xac"},
	{{"CSTR",
		 "\xe2\x80\xae"
		 "evil"
		 "\xc2\x9b"},
		"\\xe2\\x80\\xaeevil\\xc2\\x9b"},
	{{"CSTR", "bad \xff\xc3 utf-8"}, "bad \\xff\\xc3 utf-8"},
	{{"CSTR", "hex:616263"}, "hex:616263"},
	{{"CSTR", "\\x68ex:abc"}, "\\x68ex:abc"},
	{{"RAWT", "DEADbeef"}, "deadbeef"},
	{{"RAWT", "hex:00"}, "00"},
	{{"0x00000001", "ff"}, "ff"},
};

void
PrintTo(const RoundTrip& trip, std::ostream* out)
{
	for (const std::string& arg : trip.value)
		*out << " '" << arg << "'";
}

// As with the commands, every row gets a newly filled store, so "entry" does not exist when its
// test begins.
class PrefsctlRoundTripTest : public PrefsctlTest,
							  public testing::WithParamInterface<RoundTrip> {};

TEST_P(PrefsctlRoundTripTest, WhatGetShowsSetStoresAgain)
{
	std::vector<std::string> args = {"set", kApp, "settings", "entry"};
	// The type and value follow the four fixed arguments as separate arguments, just as a shell
	// would pass them.
	args.insert(args.end(), GetParam().value.begin(), GetParam().value.end());
	ChildResult set = Prefsctl(args);
	ASSERT_EQ(set.exitCode, 0) << set.err;
	EXPECT_EQ(set.out, "");
	// Read before the second "set" replaces the entry, to have the bytes that must come back.
	StoredItem first = ReadStored("settings", "entry");
	ASSERT_TRUE(first.found);

	ChildResult get = Prefsctl({"get", kApp, "settings", "entry"});
	EXPECT_EQ(get.exitCode, 0) << get.err;
	EXPECT_EQ(get.out, GetParam().shown + "\n");

	// What get printed, given back as in set APP SET K TYPE "$(get ...)".
	std::string shown = get.out.substr(0, get.out.size() - 1);
	// The "--" ends the options, without which a shown text such as "--common" would be taken for
	// one. The value is now a single argument, even where the row gave several.
	ChildResult again = Prefsctl({"set", kApp, "settings", "entry", GetParam().value[0], "--",
		shown});
	ASSERT_EQ(again.exitCode, 0) << again.err;
	StoredItem second = ReadStored("settings", "entry");
	EXPECT_EQ(second.type, first.type);
	// Comparing bytes and not numbers is what tells -0 from 0 and one nan from another: as floats,
	// -0 equals 0, and a nan does not equal even itself.
	EXPECT_EQ(second.bytes, first.bytes);
	// The other entries are kept.
	EXPECT_EQ(Prefsctl({"get", kApp, "settings", "count"}).out, "7\n");
}

INSTANTIATE_TEST_SUITE_P(Prefsctl, PrefsctlRoundTripTest, testing::ValuesIn(kRoundTrips),
	[](const testing::TestParamInfo<RoundTrip>& test) {
		return CaseName(test.index, test.param.value);
	});

TEST_F(PrefsctlTest, SetKeepsTheTypeOfAnEntryUnlessForced)
{
	// The value to compare with after the refused command, which must leave both the type and the
	// bytes alone.
	StoredItem before = ReadStored("settings", "count");
	ChildResult kept = Prefsctl({"set", kApp, "settings", "count", "CSTR", "many"});
	EXPECT_EQ(kept.exitCode, 2);
	StoredItem unchanged = ReadStored("settings", "count");
	EXPECT_EQ(unchanged.type, (type_code)B_INT32_TYPE);
	EXPECT_EQ(unchanged.bytes, before.bytes);

	// The same command with --force, given here after the value, where it still counts as an
	// option and does not become part of the text.
	ChildResult forced = Prefsctl({"set", kApp, "settings", "count", "CSTR", "many", "--force"});
	ASSERT_EQ(forced.exitCode, 0) << forced.err;
	ChildResult dump = Prefsctl({"dump", kApp, "settings"});
	// The size is 5 for the four letters of "many" and the terminating null, and the type has
	// changed from LONG to CSTR.
	EXPECT_NE(dump.out.find("count\tCSTR\t5\tmany\n"), std::string::npos) << dump.out;
	// The same type needs no --force.
	EXPECT_EQ(Prefsctl({"set", kApp, "settings", "ratio", "FLOT", "2"}).exitCode, 0);
}

TEST_F(PrefsctlTest, SetMakesANewSetAndApplication)
{
	// Neither the application nor the subdirectory "fresh" exists yet; one command has to make
	// both along with the set.
	ASSERT_EQ(Prefsctl({"set", "x-new", "fresh/set", "n", "LONG", "1"}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"sets", "x-new"}).out, "fresh/set\n");
	// The same application then gets a set in the common tree, which is made separately from the
	// user's.
	ASSERT_EQ(Prefsctl({"set", "--common", "x-new", "c", "n", "LONG", "2"}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"get", "x-new", "c", "n", "--common"}).out, "2\n");
}

TEST_F(PrefsctlTest, DeleteRemovesTheEntryOnly)
{
	ChildResult deleted = Prefsctl({"delete", kApp, "settings", "count"});
	ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
	// The exit code 1 is the one for an entry that is not there; the next line shows that its
	// neighbour in the same set is still readable.
	EXPECT_EQ(Prefsctl({"get", kApp, "settings", "count"}).exitCode, 1);
	EXPECT_EQ(Prefsctl({"get", kApp, "settings", "ratio"}).out, "0.5\n");
}

TEST_F(PrefsctlTest, RemoveSetDeletesTheFile)
{
	ASSERT_EQ(Prefsctl({"remove-set", kApp, "window/frame"}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"sets", kApp}).out, "settings\n");
	struct stat info;
	// The listing alone could merely leave the set out, so the file itself is looked for, and stat
	// has to fail.
	EXPECT_NE(stat(fSettings.SetPath(kApp, "window/frame").c_str(), &info), 0);
	// Without --common the command would look for "shared" in the user settings, where there is no
	// such set.
	ASSERT_EQ(Prefsctl({"remove-set", kApp, "shared", "--common"}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"sets", kApp, "--common"}).out, "");
}

TEST_F(PrefsctlTest, RemoveAppEmptiesBothTreesAndMakesNoNewOne)
{
	// One command clears both trees, which is why remove-app does not take --common.
	ASSERT_EQ(Prefsctl({"remove-app", kApp}).exitCode, 0);
	EXPECT_EQ(Prefsctl({"sets", kApp}).out, "");
	EXPECT_EQ(Prefsctl({"sets", kApp, "--common"}).out, "");

	// An application with user settings only gets no common tree.
	ASSERT_EQ(Prefsctl({"set", "x-user-only", "s", "n", "LONG", "1"}).exitCode, 0);
	ASSERT_EQ(Prefsctl({"remove-app", "x-user-only"}).exitCode, 0);
	// The application cleared above is still listed, though it has no sets left. "x-user-only"
	// must not appear, since removing it may not make a common directory for it.
	EXPECT_EQ(Prefsctl({"apps", "--common"}).out, "x-vnd.quarnel-Vistrel\n");
}

TEST_F(PrefsctlTest, ChangesWaitForARunningProgramAndKeepItsSave)
{
	// The text for import lies beside the two settings trees.
	std::string input = fSettings.Root() + "/import.txt";
	FILE* file = fopen(input.c_str(), "w");
	ASSERT_NE(file, nullptr);
	fputs("[settings]\nfromTool\tLONG\t2\n", file);
	fclose(file);
	// The two commands that store entries are tried in turn. Import reads standard input, so a
	// shell redirects the file into it: $0 is prefsctl, $1 the application and $2 the file. With
	// exec the shell is replaced, so the process waited for is prefsctl itself.
	const std::vector<std::string> changes[] = {
		{PREFSCTL, "set", kApp, "settings", "fromTool", "LONG", "1"},
		{"/bin/sh", "-c", "exec \"$0\" import \"$1\" < \"$2\"", PREFSCTL, kApp, input},
	};
	// Counts 1 and then 2, the same numbers that the two commands store as fromTool, so one
	// variable serves for both checks at the end of each round.
	int32 value = 0;
	for (const std::vector<std::string>& command : changes) {
		SCOPED_TRACE(command[1]);
		// This process plays the running program: it holds the set's file
		// while prefsctl wants to change it, and saves an entry of its own.
		_PREFHandle* handle = nullptr;
		ASSERT_EQ(PREFInit(kApp, &handle), B_OK);
		_PREFSet* set = nullptr;
		ASSERT_EQ(PREFLoadSet(handle, "settings", true, &set), B_OK);
		_PREFTransaction* transaction = nullptr;
		// The transaction begins before prefsctl is started, so prefsctl cannot get to the file
		// first.
		ASSERT_EQ(PREFBeginTransaction(set, &transaction), B_OK);
		// The set was loaded before the transaction began. Reading it again now makes sure that
		// the save below does not put back older contents.
		ASSERT_EQ(PREFReloadSet(set), B_OK);

		ChildProcess change(command);
		ASSERT_TRUE(change.Start());
		// Half a second lets prefsctl start and reach the held file. If it is slower than that,
		// the checks still pass, but the wait is not exercised.
		usleep(500000);
		value++;
		ASSERT_EQ(PREFSetData(set, "fromProgram", &value, sizeof(value), B_INT32_TYPE), B_OK);
		// The save comes before the end of the transaction, for once that ends prefsctl may go on,
		// and it has to find fromProgram in the file.
		ASSERT_EQ(PREFSaveSet(set), B_OK);
		ASSERT_EQ(PREFEndTransaction(transaction), B_OK);

		// The limit of 20 seconds turns a prefsctl that never gets its turn into a failed test and
		// not a hanging one.
		ChildResult result = change.Wait(20000);
		EXPECT_EQ(result.exitCode, 0) << result.err;
		// If prefsctl had stored a copy of the set read before its wait, fromProgram would be
		// missing or hold the number of the round before. The check after it shows that the tool's
		// own change was stored as well.
		EXPECT_EQ(Prefsctl({"get", kApp, "settings", "fromProgram"}).out,
			std::to_string(value) + "\n");
		EXPECT_EQ(Prefsctl({"get", kApp, "settings", "fromTool"}).out,
			std::to_string(value) + "\n");
		// The set goes before the handle it was loaded through, and the next round opens both
		// anew.
		PREFDisposeSet(&set);
		PREFShutdown(handle);
	}
}

}
