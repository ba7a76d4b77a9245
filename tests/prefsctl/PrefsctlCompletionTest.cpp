// prefsctl's bash completion, sourced into a bash of its own and called as
// bash calls it, with the words of a command line; the names it offers
// come from a small store.
#include "ChildProcess.h"
#include "Prefsctl.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

namespace {

const char kApp[] = "x-vnd.test-Complete";

struct CompletionCase {
	std::vector<std::string> words; // as typed; the last is being completed
	std::string offered;            // COMPREPLY, one a line
};

void
PrintTo(const CompletionCase& row, std::ostream* out)
{
	for (const std::string& word : row.words)
		*out << " '" << word << "'";
}

const CompletionCase kCompletions[] = {
	{{"prefsctl", ""},
		"apps\nsets\ndump\nget\nset\ndelete\nexport\nimport\ncheck\nremove-set\n"
		"remove-app\nwatch\nhelp\n"},
	{{"prefsctl", "re"}, "remove-set\nremove-app\n"},
	{{"prefsctl", "--"}, "--help\n--version\n"},
	{{"prefsctl", "help", "wa"}, "watch\n"},
	{{"prefsctl", "dump", ""}, "x-other\nx-vnd.test-Complete\n"},
	{{"prefsctl", "dump", "--common", ""}, "x-vnd.test-Complete\n"},
	{{"prefsctl", "check", ""}, "x-other\nx-vnd.test-Complete\n"},
	{{"prefsctl", "apps", ""}, ""},
	{{"prefsctl", "sets", "x-vnd"}, "x-vnd.test-Complete\n"},
	{{"prefsctl", "get", kApp, ""}, "my\\ set\nsettings\nwe\\\\tird\n"},
	{{"prefsctl", "get", kApp, "m"}, "my\\ set\n"},
	{{"prefsctl", "get", kApp, "'my s"}, "my\\ set\n"},
	{{"prefsctl", "get", "--common", kApp, ""}, "shared\n"},
	{{"prefsctl", "get", kApp, "settings", ""}, "count\nframe\n"},
	{{"prefsctl", "delete", kApp, "my\\ set", ""}, "a\\ name\n"},
	{{"prefsctl", "get", kApp, "we\\\\tird", ""}, "n\n"},
	{{"prefsctl", "set", kApp, "settings", "count", ""}, "LONG\nRECT\nFLOT\nBOOL\nCSTR\n"},
	{{"prefsctl", "set", kApp, "settings", "new", "F"}, "FLOT\n"},
	{{"prefsctl", "set", kApp, "settings", "count", "LONG", ""}, ""},
	{{"prefsctl", "import", kApp, "--"}, "--help\n--common\n--replace\n--force\n"},
	{{"prefsctl", "remove-app", "--"}, "--help\n"},
	{{"prefsctl", "dump", "--", ""}, "x-other\nx-vnd.test-Complete\n"},
};

class PrefsctlCompletionTest : public testing::TestWithParam<CompletionCase> {
protected:
	// Runs once for the suite, so all rows share one store.
	static void SetUpTestSuite()
	{
		sSettings = new TemporaryHome;
		// "frame" is stored before "count", yet the rows expect "count" first, so an offer in the
		// order of storing would fail.
		for (const std::vector<std::string>& args :
			std::vector<std::vector<std::string>>{{"set", kApp, "settings", "frame", "RECT",
													  "0 0 1 1"},
				{"set", kApp, "settings", "count", "LONG", "1"},
				{"set", kApp, "my set", "a name", "LONG", "1"},
				{"set", kApp, "we\\tird", "n", "LONG", "1"},
				{"set", "--common", kApp, "shared", "n", "LONG", "1"},
				{"set", "x-other", "s", "n", "LONG", "1"}})
			ASSERT_EQ(Prefsctl(args).exitCode, 0);
	}

	static void TearDownTestSuite()
	{
		// gtest calls this after the last row; the home has to live until then because the offered
		// names come from its store.
		delete sSettings;
		sSettings = nullptr;
	}

	static TemporaryHome* sSettings;
};

TemporaryHome* PrefsctlCompletionTest::sSettings = nullptr;

// After -c and its script, bash takes the next argument as $0, here the completion file, and the
// rest as "$@". For the words prefsctl, get, the application and "", $# is 4 and COMP_CWORD
// becomes 3, the index of the empty last word. With no offers printf still prints one blank line,
// which grep drops; grep then fails, and the closing exit 0 keeps that from counting as an error.
TEST_P(PrefsctlCompletionTest, OffersWhatFits)
{
	// bash gets the words as its arguments and prints each offer on a line.
	std::vector<std::string> command = {"/bin/bash", "--norc", "--noprofile", "-c",
		"source \"$0\" && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && _prefsctl \"$1\" && "
		"printf '%s\\n' \"${COMPREPLY[@]}\" | grep -v '^$'; exit 0",
		PREFSCTL_COMPLETION};
	std::vector<std::string> words = GetParam().words;
	// The row's "prefsctl" gives way to the built program, which thus becomes both COMP_WORDS[0]
	// and the argument of _prefsctl.
	words[0] = PREFSCTL;
	command.insert(command.end(), words.begin(), words.end());
	ChildResult result = ChildProcess::Run(command);
	EXPECT_EQ(result.exitCode, 0) << result.err;
	// Because the script ends in exit 0 even when sourcing fails, complaints from bash are caught
	// here and not by the exit code.
	EXPECT_EQ(result.err, "");
	EXPECT_EQ(result.out, GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(Prefsctl, PrefsctlCompletionTest, testing::ValuesIn(kCompletions));

}
