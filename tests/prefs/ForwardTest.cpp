// Forwarding to an external add-on. The decision is made once per process,
// so every case runs the forwarding driver as a child process, with its own
// library search path and "LIBRARY_PATH".
#include "CaseName.h"
#include "ChildProcess.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>
#include <string.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// The driver's directory, as "%A/" stands for it (without the final '/').
std::string
DriverDir()
{
	return fs::path(PREFS_FORWARD_DRIVER).parent_path().string();
}

std::string
AddOnDir(const char* variant)
{
	return DriverDir() + "/addon-" + variant;
}

Lines
ReadLines(const std::string& path)
{
	Lines lines;
	std::ifstream file(path);
	for (std::string line; std::getline(file, line);)
		lines.push_back(line);
	return lines;
}

const char kOwnOutput[] =
	"version 124 120 simple libprefs.so version 1.2.4\n"
	"init 0\nload 0\nset-data 0\nsave 0\nremove-set 0\nremove-app 0\n"
	"forwarding no\n";

std::string
AddOnOutput(const std::string& tag)
{
	return "version 7 3 test add-on " + tag + "\n"
		"init 0\nload 0\nset-data 0\nsave 0\nremove-set 0\nremove-app 0\n"
		"forwarding yes\n";
}

Lines
AddOnCalls(const std::string& tag)
{
	Lines calls;
	for (const char* name : {"PREFVersion", "PREFInit", "PREFLoadSet", "PREFSetData",
			 "PREFSaveSet", "PREFRemoveSet", "PREFRemoveApp"})
		calls.push_back(tag + ":" + name);
	return calls;
}

// One run of the driver: what it printed, the add-ons' calls and the paths
// that dlopen was asked for while the store searched.
struct DriverRun {
	ChildResult result;
	Lines addOnCalls;
	Lines tried;
	bool ownCallsStay = false;
};

class ForwardTest : public testing::Test {
protected:
	// libraryPath of nullptr leaves "LIBRARY_PATH" unset, and so does
	// loaderPath for the loader's own search path.
	DriverRun Drive(const char* loaderPath, const char* libraryPath)
	{
		std::string addOnLog = fSettings.Root() + "/addon.log";
		std::string dlopenLog = fSettings.Root() + "/dlopen.log";
		std::vector<std::string> environment = {
			"PREFS_ADDON_LOG=" + addOnLog,
			"PREFS_DLOPEN_LOG=" + dlopenLog,
			loaderPath != nullptr ? std::string("LD_LIBRARY_PATH=") + loaderPath
								  : "LD_LIBRARY_PATH",
			libraryPath != nullptr ? std::string("LIBRARY_PATH=") + libraryPath : "LIBRARY_PATH",
		};
		environment.insert(environment.end(), fExtraEnvironment.begin(), fExtraEnvironment.end());
		DriverRun run;
		run.result = ChildProcess::Run({PREFS_FORWARD_DRIVER}, environment);
		for (const std::string& call : ReadLines(addOnLog)) {
			if (call.ends_with(":own-calls-stay"))
				run.ownCallsStay = true;
			else if (!call.ends_with(":own-calls-leave"))
				run.addOnCalls.push_back(call);
		}
		for (const std::string& path : ReadLines(dlopenLog)) {
			if (path.ends_with("libprefs.so"))
				run.tried.push_back(path);
		}
		fs::remove(addOnLog);
		fs::remove(dlopenLog);
		return run;
	}

	TemporaryHome fSettings;
	std::vector<std::string> fExtraEnvironment;
};

TEST_F(ForwardTest, WithoutAnAddOnTheOwnCodeServesAndNothingIsPrinted)
{
	DriverRun run = Drive(nullptr, nullptr);
	ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
	EXPECT_EQ(run.result.out, kOwnOutput);
	EXPECT_EQ(run.tried, Lines{"libprefs.so"});
}

TEST_F(ForwardTest, AddOnUnderTheBareNameIsUsedWithoutTheSearchList)
{
	std::string full = AddOnDir("full");
	std::string alt = AddOnDir("alt");
	DriverRun run = Drive(full.c_str(), alt.c_str());
	ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
	EXPECT_EQ(run.result.out, AddOnOutput("full"));
	EXPECT_EQ(run.addOnCalls, AddOnCalls("full"));
	EXPECT_EQ(run.tried, Lines{"libprefs.so"});
}

// The sanitizers' runtimes cannot work with an add-on bound to itself
// first, so the platform loads add-ons plainly under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ADDON_BINDS_ITS_OWN_CALLS 0
#else
#define ADDON_BINDS_ITS_OWN_CALLS 1
#endif

TEST_F(ForwardTest, AddOnsOwnCallsReachItsOwnCode)
{
	if (!ADDON_BINDS_ITS_OWN_CALLS)
		GTEST_SKIP() << "add-ons are not bound to themselves first under a sanitizer";
	std::string full = AddOnDir("full");
	DriverRun run = Drive(full.c_str(), nullptr);
	ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
	EXPECT_TRUE(run.ownCallsStay);
}

// Cases of the search list, with the paths that must be tried in order;
// "{A}" stands for the driver's directory.
struct SearchCase {
	const char* name;
	std::string libraryPath;
	Lines tried;
	const char* servedBy; // an add-on's tag, or nullptr for the own code
};

void
PrintTo(const SearchCase& search, std::ostream* out)
{
	*out << "LIBRARY_PATH=" << search.libraryPath.substr(0, 60);
}

std::string
Expand(std::string text)
{
	for (size_t at; (at = text.find("{A}")) != std::string::npos;)
		text.replace(at, 3, DriverDir());
	return text;
}

std::vector<SearchCase>
SearchCases()
{
	// Each part of a name stays below the file system's limit.
	std::string tooLong;
	while (tooLong.size() < 1100)
		tooLong += "/" + std::string(99, 'x');

	// "%A/" and then rest: the directory with its '/', rest from its '/' on,
	// "/libprefs.so" and the NUL must fit in 1024 bytes.
	size_t room = 1024 - (DriverDir().size() + 1) - 1 - strlen("libprefs.so") - 1;
	std::string fits;
	while (room - fits.size() > 100)
		fits += "/" + std::string(99, 'y');
	fits += "/" + std::string(room - fits.size() - 1, 'z');
	std::string oneTooMany = fits + "z";

	return {
		{"app_directory_element", "%A/no-such-dir:%A/addon-full",
			{"libprefs.so", "{A}//no-such-dir/libprefs.so", "{A}//addon-full/libprefs.so"},
			"full"},
		{"plain_element", "/no/such/dir:" + AddOnDir("alt"),
			{"libprefs.so", "/no/such/dir/libprefs.so", AddOnDir("alt") + "/libprefs.so"}, "alt"},
		{"empty_element_means_the_root", "%A/no-such-lib:/no/such/lib::%A/addon-full",
			{"libprefs.so", "{A}//no-such-lib/libprefs.so", "/no/such/lib/libprefs.so",
				"/libprefs.so", "{A}//addon-full/libprefs.so"},
			"full"},
		{"first_found_ends_the_search", "%A/addon-alt:%A/addon-full",
			{"libprefs.so", "{A}//addon-alt/libprefs.so"}, "alt"},
		{"nothing_found", "/no/such/dir:%A/no-such-dir",
			{"libprefs.so", "/no/such/dir/libprefs.so", "{A}//no-such-dir/libprefs.so"}, nullptr},
		{"too_long_app_directory_element_is_skipped", "%A" + tooLong + ":%A/addon-full",
			{"libprefs.so", "{A}//addon-full/libprefs.so"}, "full"},
		{"app_directory_element_that_just_fits", "%A" + fits + ":%A/addon-full",
			{"libprefs.so", "{A}/" + fits + "/libprefs.so", "{A}//addon-full/libprefs.so"},
			"full"},
		{"app_directory_element_one_byte_too_long", "%A" + oneTooMany + ":%A/addon-full",
			{"libprefs.so", "{A}//addon-full/libprefs.so"}, "full"},
		{"relative_elements_are_skipped", "lib:./lib:../lib:%A:addon-full:%A/addon-full",
			{"libprefs.so", "{A}//addon-full/libprefs.so"}, "full"},
	};
}

class ForwardSearchTest : public ForwardTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(ForwardSearchTest, TriesThePathsInOrder)
{
	const SearchCase& search = GetParam();
	DriverRun run = Drive(nullptr, search.libraryPath.c_str());
	ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
	Lines tried;
	for (const std::string& path : search.tried)
		tried.push_back(Expand(path));
	EXPECT_EQ(run.tried, tried);
	if (search.servedBy != nullptr) {
		EXPECT_EQ(run.result.out, AddOnOutput(search.servedBy));
		EXPECT_EQ(run.addOnCalls, AddOnCalls(search.servedBy));
	} else {
		EXPECT_EQ(run.result.out, kOwnOutput);
		EXPECT_TRUE(run.addOnCalls.empty());
	}
}

INSTANTIATE_TEST_SUITE_P(SearchList, ForwardSearchTest, testing::ValuesIn(SearchCases()),
	case_name<SearchCase>);

TEST_F(ForwardTest, AnAddOnInTheCurrentDirectoryIsNeverLoadedThroughARelativeElement)
{
	// A directory that holds an add-on that records every call, under each
	// relative name the list gives; the driver runs in it.
	std::string here = fSettings.Root() + "/here";
	for (const char* dir : {"/lib", "/sub/lib"}) {
		fs::create_directories(here + dir);
		fs::copy_file(AddOnDir("full") + "/libprefs.so", here + dir + "/libprefs.so");
	}
	fs::create_directories(here + "/sub/cwd");
	std::string addOnLog = fSettings.Root() + "/addon.log";
	std::string dlopenLog = fSettings.Root() + "/dlopen.log";
	for (const char* list : {"lib", "lib:/no/such/dir", ":lib", "./lib", "sub/lib"}) {
		SCOPED_TRACE(list);
		ChildResult result = ChildProcess::Run({"/usr/bin/env", "-C", here, PREFS_FORWARD_DRIVER},
			{"PREFS_ADDON_LOG=" + addOnLog, "PREFS_DLOPEN_LOG=" + dlopenLog, "LD_LIBRARY_PATH",
				std::string("LIBRARY_PATH=") + list});
		ASSERT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(result.out, kOwnOutput);
		EXPECT_TRUE(ReadLines(addOnLog).empty());
		for (const std::string& path : ReadLines(dlopenLog))
			EXPECT_TRUE(path == "libprefs.so" || path[0] == '/') << path;
		fs::remove(addOnLog);
		fs::remove(dlopenLog);
	}
}

TEST_F(ForwardTest, AddOnLackingEntryPointsIsNamedAndTheOwnCodeServes)
{
	std::string partial = AddOnDir("partial");
	DriverRun run = Drive(partial.c_str(), nullptr);
	ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
	EXPECT_EQ(run.result.out, std::string("PREFRemoveApp\n") + kOwnOutput);
	EXPECT_TRUE(run.addOnCalls.empty());
	// Decided once: the later calls search no more.
	EXPECT_EQ(run.tried, Lines{"libprefs.so"});
}

TEST_F(ForwardTest, FailedSearchIsNotRepeated)
{
	DriverRun run = Drive(nullptr, "/no/such/dir");
	ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
	EXPECT_EQ(run.tried, (Lines{"libprefs.so", "/no/such/dir/libprefs.so"}));
}

// Our own library under the add-on's name: as a copy (a second image of the
// store's code) and as a link (the very image already loaded).
class OwnLibraryTest : public ForwardTest, public testing::WithParamInterface<bool> {};

TEST_P(OwnLibraryTest, IsNotForwardedTo)
{
	std::string dir = fSettings.Root() + "/own";
	fs::create_directory(dir);
	std::string addOn = dir + "/libprefs.so";
	if (GetParam())
		fs::copy_file(PREFS_LIBRARY, addOn);
	else
		fs::create_symlink(PREFS_LIBRARY, addOn);

	// A second image of the store defines the same globals, which the
	// address sanitizer would take for a fault of the build.
	const char* sanitizer = getenv("ASAN_OPTIONS");
	fExtraEnvironment = {std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "")
		+ ":detect_odr_violation=0"};

	for (bool bare : {true, false}) {
		SCOPED_TRACE(bare ? "found under the bare name" : "found through LIBRARY_PATH");
		DriverRun run = bare ? Drive(dir.c_str(), nullptr) : Drive(nullptr, dir.c_str());
		ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
		EXPECT_EQ(run.result.out, kOwnOutput);
	}
}

INSTANTIATE_TEST_SUITE_P(Forward, OwnLibraryTest, testing::Values(true, false),
	[](const testing::TestParamInfo<bool>& test) {
		return std::string(test.param ? "copy" : "link");
	});

}
