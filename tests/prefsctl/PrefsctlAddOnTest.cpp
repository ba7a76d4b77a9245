// prefsctl when an external add-on serves the store: every command works
// through the add-on's entry points alone, the add-on keeping records and
// files of its own (AddOnStore.cpp), and nothing is said of files that are
// not the add-on's. And what the store's search prints for an add-on that
// lacks entry points never reaches prefsctl's output: an export still
// imports again.
#include "ChildProcess.h"
#include "Files.h"
#include "Prefsctl.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kApp[] = "x-vnd.test-AddOn";
// An export begins with this line even when a set in it cannot be loaded, so the failing export
// below still expects it on standard output.
const char kHeader[] = "# \"x-vnd.test-AddOn\" in the user settings, from prefsctl export\n";
const char kAddOnSays[] = "the external preferences add-on that serves the store gives: ";

// Each Run starts a new process, so nothing passes from one command to the next except what the
// add-on wrote below fRoot.
class PrefsctlAddOnTest : public testing::Test {
protected:
	// prefsctl with the add-on in the search list, keeping its files below
	// the home's "addon".
	ChildResult Run(std::vector<std::string> args, const std::string* input = nullptr)
	{
		// The program itself comes first in the command line. The vector is taken by value, so it
		// can be changed here and moved on.
		args.insert(args.begin(), PREFSCTL);
		ChildProcess prefsctl(std::move(args),
			{std::string("LIBRARY_PATH=") + ADDON_STORE, "ADDON_STORE_ROOT=" + fRoot});
		// A null pointer means that no input is set, while an empty string is still set as the
		// input.
		if (input != nullptr)
			prefsctl.SetInput(*input);
		// An ASSERT cannot be used in a function that returns a value, so a failed start gives
		// back a default result for the caller's checks.
		if (!prefsctl.Start())
			return ChildResult();
		return prefsctl.Wait(ChildProcess::kRunTimeoutMs);
	}

	// The one file of the add-on's below its root whose path ends so.
	std::string AddOnFile(const std::string& end)
	{
		// The tree is read as text with one path to a line, each relative to fRoot. The loop cuts
		// at every newline, and a last piece without one would not be looked at.
		std::string tree = FileTree(fRoot);
		for (size_t start = 0, line; (line = tree.find('\n', start)) != std::string::npos;
			 start = line + 1) {
			std::string path = tree.substr(start, line - start);
			// The slash in an end such as "/s" matters: it matches a file named "s" and not one
			// whose name merely ends in that letter. The first match is returned.
			if (path.ends_with(end))
				return fRoot + "/" + path;
		}
		return "";
	}

	// fHome must stay declared before fRoot: members are initialized in the order of their
	// declaration, and fRoot is made from fHome.
	TemporaryHome fHome;
	const std::string fRoot = fHome.In("addon");
};

// A row without the last field has a null input, and its command then runs with no input set.
struct Step {
	std::vector<std::string> args;
	int exitCode;
	std::string out;
	std::string err;
	const char* input = nullptr;
};

// GoogleTest finds this by the type of its argument, so it must stay in the namespace of Step.
// PrintToString calls it for the traces below.
void
PrintTo(const Step& step, std::ostream* out)
{
	for (const std::string& arg : step.args)
		*out << " '" << arg << "'";
}

TEST_F(PrefsctlAddOnTest, EveryCommandWorksThroughTheAddOnsEntryPointsAlone)
{
	const std::string noSet =
		"prefsctl: no set \"missing\" of \"x-vnd.test-AddOn\" in the user "
		"settings\n";
	// The rows run in order on one store and depend on those before them. The refused CSTR leaves
	// 5 for the later get; the import then makes v 6 and adds t, but keeps title, which a later
	// row deletes. The sizes in a dump count the terminating null, so "hello" has 6. The check
	// finds 3 sets: s, t and the common "shared".
	const Step steps[] = {
		{{"set", kApp, "s", "v", "LONG", "5"}, 0, "", ""},
		{{"set", kApp, "s", "title", "CSTR", "hello"}, 0, "", ""},
		{{"set", kApp, "s", "v", "CSTR", "five"}, 2, "",
			"prefsctl: the entry \"v\" holds a 'LONG'; --force stores a 'CSTR' in its place\n"},
		{{"set", "--common", kApp, "shared", "mode", "CSTR", "all"}, 0, "", ""},
		{{"apps"}, 0, std::string(kApp) + "\n", ""},
		{{"apps", "--common"}, 0, std::string(kApp) + "\n", ""},
		{{"sets", kApp}, 0, "s\n", ""},
		{{"get", kApp, "s", "v"}, 0, "5\n", ""},
		{{"get", kApp, "s", "nothing"}, 1, "", "prefsctl: no entry \"nothing\" in \"s\"\n"},
		{{"dump", kApp, "s"}, 0, "v\tLONG\t4\t5\ntitle\tCSTR\t6\thello\n", ""},
		{{"dump", "--common", kApp, "shared"}, 0, "mode\tCSTR\t4\tall\n", ""},
		{{"export", kApp}, 0, std::string(kHeader) + "[s]\nv\tLONG\t5\ntitle\tCSTR\thello\n", ""},
		{{"import", kApp}, 0, "", "", "[t]\nn\tLONG\t1\n[s]\nv\tLONG\t6\n"},
		{{"sets", kApp}, 0, "s\nt\n", ""},
		{{"export", kApp, "t"}, 0, std::string(kHeader) + "[t]\nn\tLONG\t1\n", ""},
		{{"get", kApp, "s", "v"}, 0, "6\n", ""},
		{{"delete", kApp, "s", "title"}, 0, "", ""},
		{{"delete", kApp, "s", "title"}, 1, "", "prefsctl: no entry \"title\" in \"s\"\n"},
		{{"dump", kApp, "s"}, 0, "v\tLONG\t4\t6\n", ""},
		{{"check"}, 0, "3 sets checked, none damaged\n", ""},
		{{"check", kApp}, 0, "3 sets checked, none damaged\n", ""},
		// A set that the listing does not show is missing, and reading it
		// makes nothing.
		{{"get", kApp, "missing", "v"}, 1, "", noSet},
		{{"dump", kApp, "missing"}, 1, "", noSet},
		{{"delete", kApp, "missing", "v"}, 1, "", noSet},
		{{"export", kApp, "missing"}, 1, "", noSet},
		{{"watch", kApp, "missing"}, 1, "", noSet},
		{{"remove-set", kApp, "missing"}, 1, "", noSet},
		{{"sets", kApp}, 0, "s\nt\n", ""},
		{{"remove-set", kApp, "t"}, 0, "", ""},
		{{"sets", kApp}, 0, "s\n", ""},
		{{"remove-app", kApp}, 0, "", ""},
		{{"apps"}, 0, "", ""},
		{{"apps", "--common"}, 0, "", ""},
		{{"remove-app", kApp}, 1, "",
			"prefsctl: no application \"x-vnd.test-AddOn\" in the user or the common settings\n"},
	};
	for (const Step& step : steps) {
		SCOPED_TRACE(testing::PrintToString(step));
		// Run takes a pointer, so the text needs a variable that lives until the call returns.
		std::string input = step.input != nullptr ? step.input : "";
		ChildResult result = Run(step.args, step.input != nullptr ? &input : nullptr);
		EXPECT_EQ(result.exitCode, step.exitCode);
		EXPECT_EQ(result.out, step.out);
		EXPECT_EQ(result.err, step.err);
	}
	// The store's own files were never made: everything went to the add-on.
	EXPECT_EQ(FileTree(fHome.UserSettings()), "");
	EXPECT_EQ(FileTree(fHome.CommonSettings()), "");

	ChildResult version = Run({"--version"});
	EXPECT_EQ(version.exitCode, 0);
	// Only the end is compared, which leaves the tool's own version free to change.
	EXPECT_TRUE(version.out.ends_with("\nstore: prefsctl's stand-in add-on 1.0\n")) << version.out;
}

TEST_F(PrefsctlAddOnTest, ASetTheAddOnCannotLoadIsReportedInTheAddOnsWordsWithoutAFile)
{
	ASSERT_EQ(Run({"set", kApp, "s", "v", "LONG", "5"}).exitCode, 0);
	ASSERT_EQ(Run({"set", kApp, "good", "v", "LONG", "5"}).exitCode, 0);
	// Taken from the tree because the add-on chooses where its files lie; the test knows just that
	// the name ends in the set's.
	std::string file = AddOnFile("/s");
	ASSERT_NE(file, "") << FileTree(fRoot);
	ASSERT_TRUE(WriteFile(file, "not the add-on's format"));

	const std::string cannot = std::string("cannot read \"s\" of \"x-vnd.test-AddOn\": ")
		+ kAddOnSays + "Bad data\n";
	// One bad set does not stop the others: export still prints "good" but exits with 1. The check
	// counts 2 sets and 0 damaged, since a set that cannot be read is counted apart, and it
	// reports on standard output.
	const Step steps[] = {
		{{"get", kApp, "s", "v"}, 1, "", "prefsctl: " + cannot},
		{{"dump", kApp, "s"}, 1, "", "prefsctl: " + cannot},
		{{"export", kApp}, 1, std::string(kHeader) + "[good]\nv\tLONG\t5\n",
			std::string("prefsctl: cannot export \"s\" of \"x-vnd.test-AddOn\": ") + kAddOnSays
				+ "Bad data\n"},
		{{"check"}, 1,
			std::string("\"s\" of \"x-vnd.test-AddOn\" in the user settings cannot be read: ")
				+ kAddOnSays + "Bad data\n2 sets checked, 0 damaged, 1 that cannot be read\n",
			""},
		{{"set", kApp, "s", "v", "LONG", "6"}, 1, "",
			std::string("prefsctl: cannot load \"s\" of \"x-vnd.test-AddOn\": ") + kAddOnSays
				+ "Bad data\n"},
	};
	for (const Step& step : steps) {
		SCOPED_TRACE(testing::PrintToString(step));
		ChildResult result = Run(step.args);
		EXPECT_EQ(result.exitCode, step.exitCode);
		EXPECT_EQ(result.out, step.out);
		EXPECT_EQ(result.err, step.err);
	}
	// The failed set command must not have replaced the contents it could not load.
	EXPECT_EQ(ReadFile(file), "not the add-on's format");
}

// The store's own code serves when the add-on lacks entry points; the name
// of the first one it lacks goes to standard error.
TEST(PrefsctlLackingAddOnTest, AnExportImportsAgainAndTheMissingNameGoesToStandardError)
{
	std::vector<std::string> lacking = {std::string("LIBRARY_PATH=") + ADDON_STORE_LACKING};
	std::string exported;
	std::map<std::string, std::string> files;
	{
		// The block ends this home before the second one is made, so the import starts without the
		// sets that were exported.
		TemporaryHome home;
		for (const char* set : {"settings", "window/frame"}) {
			ChildResult made = Prefsctl({"set", kApp, set, "x", "RECT", "1 2 3 4"}, lacking);
			ASSERT_EQ(made.exitCode, 0) << made.err;
			EXPECT_EQ(made.out, "");
			// The whole of standard error is compared, so the name must come exactly once in each
			// run.
			EXPECT_EQ(made.err, "PREFRemoveApp\n");
		}
		ChildResult exportRun = Prefsctl({"export", kApp}, lacking);
		ASSERT_EQ(exportRun.exitCode, 0) << exportRun.err;
		EXPECT_EQ(exportRun.err, "PREFRemoveApp\n");
		exported = exportRun.out;
		// The second run has no add-on in its environment and must print the same export.
		EXPECT_EQ(exported, Prefsctl({"export", kApp}).out);
		// Read inside the block, while the home still exists, for the comparison at the end.
		files = FileContents(home.UserSettings());

		for (const std::vector<std::string>& args :
			std::vector<std::vector<std::string>>{{"--version"}, {"apps"},
				{"dump", kApp, "settings"}, {"check"}}) {
			ChildResult result = Prefsctl(args, lacking);
			EXPECT_EQ(result.exitCode, 0) << args[0];
			EXPECT_EQ(result.out.find("PREFRemove"), std::string::npos) << result.out;
			EXPECT_EQ(result.err, "PREFRemoveApp\n") << args[0];
		}
	}
	TemporaryHome fresh;
	// Put together by hand because PrefsctlWithInput takes no environment, and this run needs both
	// the input and the add-on.
	ChildProcess import({PREFSCTL, "import", kApp}, lacking);
	import.SetInput(exported);
	ASSERT_TRUE(import.Start());
	ChildResult imported = import.Wait(ChildProcess::kRunTimeoutMs);
	EXPECT_EQ(imported.exitCode, 0) << imported.err;
	EXPECT_EQ(imported.err, "PREFRemoveApp\n");
	EXPECT_EQ(FileContents(fresh.UserSettings()), files);
}

}
