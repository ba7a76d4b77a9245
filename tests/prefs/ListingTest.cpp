// The store's listings of applications, sets and entries.
#include "TemporaryHome.h"

#include "libprefs.h"

#include <Message.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <stdlib.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kApp[] = "x-vnd.quarnel-Vistrel";

// A failed assertion returns from this helper only: the test is marked as failed, but its caller
// runs on. The return type has to stay void, as GoogleTest's ASSERT macros need it.
void
MakeFile(const std::string& path)
{
	int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0666);
	ASSERT_GE(fd, 0) << path;
	close(fd);
}

// GoogleTest constructs the fixture before SetUp and destroys it after TearDown. So the temporary
// home is in place when PREFInit runs and is still there when the store is shut down.
class ListingTest : public testing::Test {
protected:
	void SetUp() override { ASSERT_EQ(PREFInit(kApp, &fHandle), B_OK); }

	void TearDown() override { PREFShutdown(fHandle); }

	// Saves a set with one entry, so that its file and directories exist.
	void SaveSet(const char* name, bool user = true)
	{
		_PREFSet* set = nullptr;
		// Each load here is paired with the dispose below, so no reference is left when a test
		// lists or loads the set again.
		ASSERT_EQ(PREFLoadSet(fHandle, name, user, &set), B_OK) << name;
		int32 value = 1;
		ASSERT_EQ(PREFSetData(set, "value", &value, sizeof(value), B_INT32_TYPE), B_OK);
		ASSERT_EQ(PREFSaveSet(set), B_OK);
		ASSERT_EQ(PREFDisposeSet(&set), B_OK);
	}

	using List = status_t (*)(_PREFHandle*, bool, _PREFSetIterator**, char*, int32);
	using Dispose = status_t (*)(void*, _PREFSetIterator*);

	// The names of one listing run to its end, sorted.
	std::vector<std::string> Collect(List list, Dispose dispose, bool user)
	{
		std::vector<std::string> names;
		// A null cookie starts a new listing. The first call stores its iterator here and the
		// later calls go on from it.
		_PREFSetIterator* cookie = nullptr;
		char name[B_PATH_NAME_LENGTH];
		// Any status but B_OK ends the loop, not just the end of the listing, so an error shows up
		// in the tests as missing names.
		while (list(fHandle, user, &cookie, name, sizeof(name)) == B_OK)
			names.push_back(name);
		// This holds for an empty listing too, because the first call makes a cookie even when it
		// finds no name. A cookie that was still null would give -1 here.
		EXPECT_EQ(dispose(nullptr, cookie), B_OK);
		// The order in which a directory yields its entries is not fixed. Callers therefore have
		// to write their expected names in sorted order.
		std::sort(names.begin(), names.end());
		return names;
	}

	std::vector<std::string> Applications(bool user = true)
	{
		return Collect(PREFListApplications, PREFDisposeApplicationCookie, user);
	}

	std::vector<std::string> Sets(bool user = true)
	{
		return Collect(PREFListSets, PREFDisposeSetCookie, user);
	}

	TemporaryHome fSettings;
	_PREFHandle* fHandle = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(ListingTest, ListsThisProgramsApplicationAndItsSettingsSet)
{
	SaveSet("settings");
	// The application is listed by its bare name, without the "_LP_" that its directory carries on
	// disk.
	EXPECT_EQ(Applications(), Names{kApp});
	EXPECT_EQ(Sets(), Names{"settings"});
}

// Five of the six entries made here test one rule each, and "_LP_other" is the plain good case.
// The fixture's own application is not expected, since PREFInit by itself makes no directory for
// it.
TEST_F(ListingTest, ApplicationsAreDirectoriesWithThePrefixOnly)
{
	std::string user = fSettings.UserSettings();
	ASSERT_EQ(mkdir((user + "/_LP_").c_str(), 0777), 0);
	ASSERT_EQ(mkdir((user + "/_LP_other").c_str(), 0777), 0);
	ASSERT_EQ(mkdir((user + "/LP_missing-underscore").c_str(), 0777), 0);
	ASSERT_EQ(mkdir((user + "/unrelated").c_str(), 0777), 0);
	MakeFile(user + "/_LP_plain-file");
	// The link has the prefix and leads to a directory, yet it must not be listed: the entry
	// itself counts, not what it points to.
	ASSERT_EQ(symlink((user + "/_LP_other").c_str(), (user + "/_LP_link").c_str()), 0);

	// A directory named by the prefix alone passes the test and gives the empty name, which sorts
	// first.
	EXPECT_EQ(Applications(), (Names{"", "other"}));
}

TEST_F(ListingTest, CommonApplicationsComeFromTheCommonTree)
{
	// Saving a common set makes the application's directory in the common tree only, which is why
	// the user listing below lacks kApp.
	SaveSet("shared", false);
	ASSERT_EQ(mkdir((fSettings.UserSettings() + "/_LP_user-only").c_str(), 0777), 0);
	EXPECT_EQ(Applications(false), Names{kApp});
	EXPECT_EQ(Applications(true), Names{"user-only"});
}

TEST_F(ListingTest, SetsAreRegularFilesNamedByTheirPathBelowTheApplication)
{
	SaveSet("settings");
	SaveSet("window/frame");
	SaveSet("a/b/c");
	std::string dir = fSettings.AppDir(kApp);
	// Directories are searched but not listed themselves, so one without files adds no name.
	ASSERT_EQ(mkdir((dir + "/empty").c_str(), 0777), 0);
	ASSERT_EQ(symlink((dir + "/settings").c_str(), (dir + "/link-to-settings").c_str()), 0);
	// Were this link followed, the set would turn up a second time as "link-to-window/frame".
	ASSERT_EQ(symlink((dir + "/window").c_str(), (dir + "/link-to-window").c_str()), 0);

	EXPECT_EQ(Sets(), (Names{"a/b/c", "settings", "window/frame"}));
}

TEST_F(ListingTest, CommonSetsLieInTheirOwnDirectory)
{
	SaveSet("user-set");
	SaveSet("common-set", false);
	// Both trees hold a directory for the same application, so each listing has to leave out the
	// other's set.
	EXPECT_EQ(Sets(true), Names{"user-set"});
	EXPECT_EQ(Sets(false), Names{"common-set"});
}

TEST(ListingSharedTreeTest, UserListingShowsCommonSetsUnderTheirDirectory)
{
	TemporaryHome settings;
	// One directory for both trees; the fixture puts the variable back.
	setenv("XDG_CONFIG_DIRS", settings.UserSettings().c_str(), 1);
	_PREFHandle* handle = nullptr;
	ASSERT_EQ(PREFInit(kApp, &handle), B_OK);
	_PREFSet* set = nullptr;
	// No save is needed here, because a plain load creates the missing set file and the listing
	// finds it.
	ASSERT_EQ(PREFLoadSet(handle, "common-set", false, &set), B_OK);
	ASSERT_EQ(PREFDisposeSet(&set), B_OK);

	_PREFSetIterator* cookie = nullptr;
	char name[B_PATH_NAME_LENGTH];
	ASSERT_EQ(PREFListSets(handle, true, &cookie, name, sizeof(name)), B_OK);
	// With one directory for both trees, the common sets lie below the application's user
	// directory. The user listing walks into that subdirectory like any other and reports its name
	// as part of the set's.
	EXPECT_STREQ(name, "(libprefs common)/common-set");
	EXPECT_EQ(PREFListSets(handle, true, &cookie, name, sizeof(name)), PREF_NOT_FOUND);
	EXPECT_EQ(PREFDisposeSetCookie(nullptr, cookie), B_OK);
	PREFShutdown(handle);
}

TEST_F(ListingTest, MissingApplicationDirectoryGivesAnEmptyCookie)
{
	_PREFSetIterator* cookie = nullptr;
	char name[64];
	EXPECT_EQ(PREFListSets(fHandle, true, &cookie, name, sizeof(name)), PREF_NOT_FOUND);
	// The failed first call still made an iterator, which the caller has to dispose of. A caller
	// that disposes only after B_OK would leak it.
	EXPECT_NE(cookie, nullptr);
	EXPECT_EQ(PREFDisposeSetCookie(nullptr, cookie), B_OK);
}

TEST_F(ListingTest, ManyNamesOutgrowTheFirstRoom)
{
	Names expected;
	for (int i = 0; i < 40; i++) {
		// Starting at 100 gives every name three digits, "set-100" to "set-139", so the order of
		// creation is also the sorted order that Sets returns. Counting from 0 would put "set-10"
		// before "set-2".
		std::string name = "set-" + std::to_string(100 + i);
		SaveSet(name.c_str());
		expected.push_back(name);
	}
	EXPECT_EQ(Sets(), expected);
}

TEST_F(ListingTest, LongNameIsCutToTheBufferAndTheNextCallGoesOn)
{
	SaveSet("abcdefghijklmnopqrst");
	SaveSet("second");

	_PREFSetIterator* cookie = nullptr;
	Names got;
	// Eight bytes hold seven characters and the NUL: the 20-letter name becomes "abcdefg", while
	// "second" with its six letters fits whole.
	char name[8];
	// The filler makes sure that a terminating NUL comes from the listing and not from zero bytes
	// that happened to be in the buffer.
	memset(name, 'X', sizeof(name));
	while (PREFListSets(fHandle, true, &cookie, name, sizeof(name)) == B_OK)
		got.push_back(name);
	EXPECT_EQ(PREFDisposeSetCookie(nullptr, cookie), B_OK);
	std::sort(got.begin(), got.end());
	// Two results for two sets show that a cut name counts as delivered: the next call moves on
	// and does not return the rest of it.
	EXPECT_EQ(got, (Names{"abcdefg", "second"}));
}

TEST_F(ListingTest, EndOfListingRepeatsNotFound)
{
	SaveSet("only");
	_PREFSetIterator* sets = nullptr;
	_PREFSetIterator* apps = nullptr;
	char name[64];
	// There is one set and one application, so this call and the next use up both listings.
	ASSERT_EQ(PREFListSets(fHandle, true, &sets, name, sizeof(name)), B_OK);
	ASSERT_EQ(PREFListApplications(fHandle, true, &apps, name, sizeof(name)), B_OK);
	// Reaching the end neither frees the cookie nor starts the listing again, so it can be asked
	// repeatedly and must still be disposed of.
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(PREFListSets(fHandle, true, &sets, name, sizeof(name)), PREF_NOT_FOUND);
		EXPECT_EQ(PREFListApplications(fHandle, true, &apps, name, sizeof(name)), PREF_NOT_FOUND);
	}
	EXPECT_EQ(PREFDisposeSetCookie(nullptr, sets), B_OK);
	EXPECT_EQ(PREFDisposeApplicationCookie(nullptr, apps), B_OK);
}

TEST_F(ListingTest, SnapshotIsTakenAtTheFirstCall)
{
	SaveSet("first");
	SaveSet("second");
	_PREFSetIterator* cookie = nullptr;
	char name[64];
	ASSERT_EQ(PREFListSets(fHandle, true, &cookie, name, sizeof(name)), B_OK);
	SaveSet("third");
	// Two names were gathered at the first call, and this one returns the second of them. Which
	// name comes first is left open, because directory order is not fixed. "third" was saved too
	// late to appear.
	ASSERT_EQ(PREFListSets(fHandle, true, &cookie, name, sizeof(name)), B_OK);
	EXPECT_EQ(PREFListSets(fHandle, true, &cookie, name, sizeof(name)), PREF_NOT_FOUND);
	EXPECT_EQ(PREFDisposeSetCookie(nullptr, cookie), B_OK);
}

TEST_F(ListingTest, ListingStoppedEarlyIsDisposedWhole)
{
	SaveSet("one");
	SaveSet("two");
	SaveSet("three");
	_PREFSetIterator* cookie = nullptr;
	char name[64];
	// One name is taken, so the cookie still holds two when it is disposed of.
	ASSERT_EQ(PREFListSets(fHandle, true, &cookie, name, sizeof(name)), B_OK);
	// The sanitizer build reports any name left behind.
	EXPECT_EQ(PREFDisposeSetCookie(nullptr, cookie), B_OK);
}

// Adds a loaded user set to the listing fixture. The set needs a running store, so it is loaded
// after the base SetUp and disposed of before the base TearDown shuts the store down.
class DataListingTest : public ListingTest {
protected:
	void SetUp() override
	{
		ListingTest::SetUp();
		ASSERT_EQ(PREFLoadSet(fHandle, "data", true, &fSet), B_OK);
	}

	void TearDown() override
	{
		PREFDisposeSet(&fSet);
		ListingTest::TearDown();
	}

	_PREFSet* fSet = nullptr;
};

TEST_F(DataListingTest, ListsEveryEntryWithItsTypeThenTheIndexError)
{
	int32 number = 5;
	float ratio = 0.5f;
	bool flag = true;
	ASSERT_EQ(PREFSetData(fSet, "number", &number, sizeof(number), B_INT32_TYPE), B_OK);
	ASSERT_EQ(PREFSetData(fSet, "ratio", &ratio, sizeof(ratio), B_FLOAT_TYPE), B_OK);
	ASSERT_EQ(PREFSetData(fSet, "flag", &flag, sizeof(flag), B_BOOL_TYPE), B_OK);

	_PREFDataIterator* cookie = nullptr;
	char name[64];
	type_code type = 0;
	std::vector<std::pair<std::string, type_code>> got;
	for (int i = 0; i < 3; i++) {
		ASSERT_EQ(PREFListData(fSet, &cookie, name, sizeof(name), &type), B_OK);
		got.emplace_back(name, type);
	}
	// Unlike the directory listings, entries come in the order they were added, so this comparison
	// does not sort.
	std::vector<std::pair<std::string, type_code>> expected = {{"number", B_INT32_TYPE},
		{"ratio", B_FLOAT_TYPE}, {"flag", B_BOOL_TYPE}};
	EXPECT_EQ(got, expected);
	// The end of a data listing is B_BAD_INDEX, where sets and applications give PREF_NOT_FOUND.
	// It too repeats on further calls.
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(PREFListData(fSet, &cookie, name, sizeof(name), &type), B_BAD_INDEX);
	EXPECT_EQ(PREFDisposeDataCookie(nullptr, cookie), B_OK);
}

TEST_F(DataListingTest, LongEntryNameIsCutToTheBuffer)
{
	int32 number = 5;
	ASSERT_EQ(PREFSetData(fSet, "a-rather-long-entry-name", &number, sizeof(number), B_INT32_TYPE),
		B_OK);
	_PREFDataIterator* cookie = nullptr;
	char name[8];
	type_code type = 0;
	ASSERT_EQ(PREFListData(fSet, &cookie, name, sizeof(name), &type), B_OK);
	EXPECT_STREQ(name, "a-rathe");
	EXPECT_EQ(PREFDisposeDataCookie(nullptr, cookie), B_OK);
}

TEST_F(DataListingTest, CookieGoesOnThroughAReload)
{
	int32 number = 5;
	ASSERT_EQ(PREFSetData(fSet, "kept", &number, sizeof(number), B_INT32_TYPE), B_OK);
	ASSERT_EQ(PREFSetData(fSet, "also-kept", &number, sizeof(number), B_INT32_TYPE), B_OK);
	// The entries have to be in the file before the reload below reads it, or there would be
	// nothing left to go on with.
	ASSERT_EQ(PREFSaveSet(fSet), B_OK);

	_PREFDataIterator* cookie = nullptr;
	char name[64];
	type_code type = 0;
	ASSERT_EQ(PREFListData(fSet, &cookie, name, sizeof(name), &type), B_OK);
	EXPECT_STREQ(name, "kept");
	// The reload comes between two steps of one listing. The cookie must keep its place and give
	// the second entry next, not "kept" again.
	ASSERT_EQ(PREFReloadSet(fSet), B_OK);
	ASSERT_EQ(PREFListData(fSet, &cookie, name, sizeof(name), &type), B_OK);
	EXPECT_STREQ(name, "also-kept");
	EXPECT_EQ(PREFDisposeDataCookie(nullptr, cookie), B_OK);
}

// Bad arguments, checked before the store lock by the set and data listings
// and after it by the application listing.
struct BadArguments {
	// Serves as the failure message and, with its spaces replaced, as part of the test's name, so
	// it has to be unique among the rows.
	const char* what;
	// In this and the other bool fields, true passes a usable argument and false passes null.
	bool handle;
	bool cookie;
	bool buffer;
	int32 size;
	bool type;
};

// Each row has exactly one bad argument, so a refusal can only be due to that one. A new row
// should keep to this.
const BadArguments kBadArguments[] = {
	{"no handle or set", false, true, true, 16, true},
	{"no cookie address", true, false, true, 16, true},
	{"no buffer", true, true, false, 16, true},
	{"a size of 0", true, true, true, 0, true},
	{"a negative size", true, true, true, -1, true},
	{"no type address", true, true, true, 16, false},
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// same one as BadArguments. Without it, failures would print the struct's raw bytes.
void
PrintTo(const BadArguments& bad, std::ostream* out)
{
	*out << bad.what;
}

class BadArgumentsTest : public testing::TestWithParam<BadArguments> {
protected:
	// The application and set listings take no type address; for the row
	// that leaves it out they are not called.
	struct Call {
		// Empty means that the listing was not called. An empty optional equals no status, so the
		// tests look at the row's type field before they compare.
		std::optional<status_t> applications;
		std::optional<status_t> sets;
		status_t data = B_OK;
		bool cookieMade = false;
	};

	// Runs the listings with the row's bad argument put in place of the good one. The handle and
	// set are only passed on, which lets a test hand in values that point to nothing.
	Call Make(_PREFHandle* handle, _PREFSet* set)
	{
		const BadArguments& bad = GetParam();
		_PREFSetIterator* setCookie = nullptr;
		_PREFSetIterator* appCookie = nullptr;
		_PREFDataIterator* dataCookie = nullptr;
		char buffer[16];
		type_code type;
		char* b = bad.buffer ? buffer : nullptr;
		Call call;
		if (bad.type) {
			call.applications = PREFListApplications(bad.handle ? handle : nullptr, true,
				bad.cookie ? &appCookie : nullptr, b, bad.size);
			call.sets = PREFListSets(bad.handle ? handle : nullptr, true,
				bad.cookie ? &setCookie : nullptr, b, bad.size);
		}
		call.data = PREFListData(bad.handle ? set : nullptr, bad.cookie ? &dataCookie : nullptr, b,
			bad.size, bad.type ? &type : nullptr);
		// Each listing has its own cookie variable, so one made in spite of a refusal is noticed
		// whichever call made it.
		call.cookieMade = appCookie != nullptr || setCookie != nullptr || dataCookie != nullptr;
		return call;
	}
};

TEST_P(BadArgumentsTest, AreRefusedWithoutACookie)
{
	TemporaryHome settings;
	_PREFHandle* handle = nullptr;
	ASSERT_EQ(PREFInit(kApp, &handle), B_OK);
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(handle, "settings", true, &set), B_OK);

	Call call = Make(handle, set);
	if (GetParam().type) {
		EXPECT_EQ(call.applications, B_BAD_VALUE);
		EXPECT_EQ(call.sets, B_BAD_VALUE);
	}
	EXPECT_EQ(call.data, B_BAD_VALUE);
	EXPECT_FALSE(call.cookieMade);

	PREFDisposeSet(&set);
	PREFShutdown(handle);
}

TEST_P(BadArgumentsTest, WithoutTheStoreOnlyTheApplicationListingSaysNotInitialized)
{
	// Dangling values stand in for a handle and a set: none of them may be
	// looked at before the arguments are checked.
	Call call = Make(reinterpret_cast<_PREFHandle*>(16), reinterpret_cast<_PREFSet*>(16));
	if (GetParam().type) {
		// The application listing looks at the store first, so the row's bad argument never gets
		// its turn.
		EXPECT_EQ(call.applications, PREF_NOT_INITIALIZED);
		EXPECT_EQ(call.sets, B_BAD_VALUE);
	}
	EXPECT_EQ(call.data, B_BAD_VALUE);
	EXPECT_FALSE(call.cookieMade);
}

INSTANTIATE_TEST_SUITE_P(Listings, BadArgumentsTest, testing::ValuesIn(kBadArguments),
	[](const testing::TestParamInfo<BadArguments>& test) {
		std::string name = test.param.what;
		// GoogleTest allows only letters, digits and underscores in these names: "a size of 0"
		// becomes "a_size_of_0". Other punctuation in a row's text would need replacing too.
		std::replace(name.begin(), name.end(), ' ', '_');
		return name;
	});

TEST(ListingWithoutStoreTest, GoodArgumentsSayNotInitialized)
{
	_PREFSetIterator* cookie = nullptr;
	_PREFDataIterator* dataCookie = nullptr;
	char name[16];
	type_code type;
	// With nothing wrong in the arguments, all three listings get as far as the store check,
	// whichever order they check in.
	EXPECT_EQ(PREFListApplications(reinterpret_cast<_PREFHandle*>(16), true, &cookie, name,
				  sizeof(name)),
		PREF_NOT_INITIALIZED);
	EXPECT_EQ(PREFListSets(reinterpret_cast<_PREFHandle*>(16), true, &cookie, name, sizeof(name)),
		PREF_NOT_INITIALIZED);
	EXPECT_EQ(PREFListData(reinterpret_cast<_PREFSet*>(16), &dataCookie, name, sizeof(name),
				  &type),
		PREF_NOT_INITIALIZED);
	// Since no cookie was made, there is nothing to dispose of here.
	EXPECT_EQ(cookie, nullptr);
	EXPECT_EQ(dataCookie, nullptr);
}

// A cookie is still null after a refused listing, so a caller that disposes of it regardless gets
// -1.
TEST(ListingDisposeTest, NullCookiesGiveMinusOne)
{
	EXPECT_EQ(PREFDisposeApplicationCookie(nullptr, nullptr), -1);
	EXPECT_EQ(PREFDisposeSetCookie(nullptr, nullptr), -1);
	EXPECT_EQ(PREFDisposeDataCookie(nullptr, nullptr), -1);
}

}
