// prefsctl export and import: what export prints, import stores again byte
// for byte, hostile names and values included; import changes each set in
// one transaction, and bad input changes nothing.
#include "ChildProcess.h"
#include "Prefsctl.h"
#include "Files.h"
#include "TemporaryHome.h"

#include "libprefs.h"

#include <Message.h>

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

const char kApp[] = "x-vnd.test-Export";

// The bytes of the items, for entries made through the message itself.
std::string
Bytes(const char* text, size_t size)
{
	// The size is given because the text may hold NULs, and because it decides whether the closing
	// NUL belongs to the value: "two\nlines" with 10 includes it, "abc" with 3 does not.
	return std::string(text, size);
}

// A set of hostile names and values, and the entries that only a program
// writing the message itself makes: several items, items of several sizes.
void
PopulateHostile(_PREFHandle* handle, const char* setName, bool user)
{
	// Load, change, save, dispose: the changes reach the file only with PREFSaveSet, so everything
	// is added before it.
	_PREFSet* set = nullptr;
	ASSERT_EQ(PREFLoadSet(handle, setName, user, &set), B_OK);
	struct Item {
		std::string name;
		type_code type;
		std::string bytes;
	};
	uint32 nanBits[] = {0x7fc00000, 0xffc00001, 0x7f800001, 0x00000001, 0x80000000, 0x7f800000};
	// Names and values here imitate the export format itself (section lines, comments, tabs, the
	// hex: prefix) or carry terminal sequences. Others do not fit their type, such as a rectangle
	// of two bytes, and must still come back unchanged. One literal is split after \x9b because
	// the digits 31 would otherwise be read as part of the escape.
	const Item items[] = {
		{"plain", B_INT32_TYPE, Bytes("\x07\x00\x00\x00", 4)},
		{"line\nbreak", B_STRING_TYPE, Bytes("two\nlines", 10)},
		{"tab\there", B_STRING_TYPE, Bytes("a\tb", 4)},
		{"\x1b]0;owned\x07\x1b[2J", B_STRING_TYPE, Bytes("\x1b[1;1H forged line\r\n", 21)},
		{"[not a set]", B_INT32_TYPE, Bytes("\x01\x00\x00\x00", 4)},
		{"# not a comment", B_BOOL_TYPE, Bytes("\x01", 1)},
		{"", B_STRING_TYPE, Bytes("empty name", 11)},
		{"back\\slash", B_STRING_TYPE, Bytes("C:\\dir\\", 8)},
		{"caf\xc3\xa9 \xe2\x80\xae", B_STRING_TYPE,
			Bytes("\xc2\x9b"
				  "31m",
				6)},
		{"hex", B_STRING_TYPE, Bytes("hex:41", 7)},
		{"no nul", B_STRING_TYPE, Bytes("abc", 3)},
		{"floats", B_RAW_TYPE, Bytes((const char*)nanBits, sizeof(nanBits))},
		{"subnormal", B_FLOAT_TYPE, Bytes("\x01\x00\x00\x00", 4)},
		{"nan payload", B_FLOAT_TYPE, Bytes("\x01\x00\xc0\xff", 4)},
		{"frame", B_RECT_TYPE,
			Bytes("\x01\x00\x00\x00\x00\x00\x00\x80\x00\x00\x80\x7f"
				  "\x00\x00\xc0\x7f",
				16)},
		{"short rect", B_RECT_TYPE, Bytes("\x01\x02", 2)},
		{"bool two", B_BOOL_TYPE, Bytes("\x02", 1)},
		{"odd type", 0x00010203, Bytes("\x00\xff", 2)},
	};
	for (const Item& item : items) {
		ASSERT_EQ(PREFSetData(set, item.name.c_str(), item.bytes.data(), item.bytes.size(),
					  item.type),
			B_OK)
			<< item.name;
	}
	// PREFSetData above stores one item under a name, so names with more than one item are added
	// to the set's message directly. "sizes" gets strings of 6 and 13 bytes, counting their NULs.
	BMessage* message = PREFGetMessage(set);
	ASSERT_NE(message, nullptr);
	ASSERT_EQ(message->AddData("several", B_INT32_TYPE, "\x01\x00\x00\x00", 4), B_OK);
	ASSERT_EQ(message->AddData("several", B_INT32_TYPE, "\x02\x00\x00\x00", 4), B_OK);
	ASSERT_EQ(message->AddString("sizes", "short"), B_OK);
	ASSERT_EQ(message->AddString("sizes", "a longer one"), B_OK);
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	ASSERT_EQ(PREFDisposeSet(&set), B_OK);
}

// Puts the same hostile entries into a plain user set, a user set with a two-part name full of
// control characters, and a common set. Each set is disposed of before the handle it was loaded
// with is shut down.
void
PopulateStore()
{
	_PREFHandle* handle = nullptr;
	ASSERT_EQ(PREFInit(kApp, &handle), B_OK);
	PopulateHostile(handle, "settings", true);
	PopulateHostile(handle, "odd/\x1b[2Jset\tname", true);
	PopulateHostile(handle, "shared", false);
	_PREFSet* set = nullptr;
	// An empty set, saved once.
	ASSERT_EQ(PREFLoadSet(handle, "empty", true, &set), B_OK);
	ASSERT_EQ(PREFSaveSet(set), B_OK);
	ASSERT_EQ(PREFDisposeSet(&set), B_OK);
	ASSERT_EQ(PREFShutdown(handle), B_OK);
}

// Makes the round trip for the user and the common settings separately, since each export covers
// one of them. The check on characters casts to unsigned so that bytes of 0x80 and above, as in
// UTF-8 names, are not taken for negative and refused.
TEST(PrefsctlExportTest, ImportIntoAFreshDirectoryGivesTheSameSetFiles)
{
	TemporaryHome settings;
	PopulateStore();
	ChildResult user = Prefsctl({"export", kApp});
	ASSERT_EQ(user.exitCode, 0) << user.err;
	ChildResult common = Prefsctl({"export", kApp, "--common"});
	ASSERT_EQ(common.exitCode, 0) << common.err;
	// One line per item, and no byte that a terminal obeys.
	for (char c : user.out + common.out)
		ASSERT_TRUE(c == '\n' || c == '\t' || (unsigned char)c >= 0x20) << (int)c;

	std::map<std::string, std::string> before = FileContents(settings.UserSettings());
	std::map<std::string, std::string> beforeCommon = FileContents(settings.CommonSettings());
	{
		// The commands in this block work on the fresh home, so the files found there come from
		// the imported text alone. The set "empty" has to arrive too, although it has no entries
		// to export.
		TemporaryHome fresh;
		ChildResult imported = PrefsctlWithInput({"import", kApp}, user.out);
		ASSERT_EQ(imported.exitCode, 0) << imported.err;
		ChildResult importedCommon = PrefsctlWithInput({"import", kApp, "--common"}, common.out);
		ASSERT_EQ(importedCommon.exitCode, 0) << importedCommon.err;
		EXPECT_EQ(FileContents(fresh.UserSettings()), before);
		EXPECT_EQ(FileContents(fresh.CommonSettings()), beforeCommon);
		// Exporting the imported store must give the same text again, so the order of sets and
		// entries has to survive as well.
		EXPECT_EQ(Prefsctl({"export", kApp}).out, user.out);
	}
}

class PrefsctlImportTest : public testing::Test {
protected:
	void SetUp() override
	{
		// The starting sets are made by import itself, with tabs between name, type and value.
		ChildResult made = PrefsctlWithInput({"import", kApp},
			"[settings]\nkeep\tLONG\t1\nchange\tLONG\t2\n[other]\nx\tCSTR\tx\n");
		ASSERT_EQ(made.exitCode, 0) << made.err;
	}

	TemporaryHome fSettings;
};

TEST_F(PrefsctlImportTest, EntriesGivenReplaceTheirNamesOnly)
{
	ChildResult imported = PrefsctlWithInput({"import", kApp},
		"# a comment\n\n[settings]\nchange\tLONG\t20\nnew\tBOOL\ttrue\n");
	ASSERT_EQ(imported.exitCode, 0) << imported.err;
	// dump adds the size in bytes as its third column. "change" keeps its place when its value is
	// replaced, and "new" goes to the end.
	EXPECT_EQ(Prefsctl({"dump", kApp, "settings"}).out,
		"keep\tLONG\t4\t1\nchange\tLONG\t4\t20\nnew\tBOOL\t1\ttrue\n");
	EXPECT_EQ(Prefsctl({"dump", kApp, "other"}).out, "x\tCSTR\t2\tx\n");
}

// "change" turns from LONG to CSTR here without --force, since --replace drops the old entries
// first. The size 11 is the ten characters of "now a text" and the NUL.
TEST_F(PrefsctlImportTest, ReplaceLeavesTheGivenEntriesOnly)
{
	ChildResult imported = PrefsctlWithInput({"import", kApp, "--replace"},
		"[settings]\nchange\tCSTR\tnow a text\n");
	ASSERT_EQ(imported.exitCode, 0) << imported.err;
	EXPECT_EQ(Prefsctl({"dump", kApp, "settings"}).out, "change\tCSTR\t11\tnow a text\n");
	// Sets that the text does not name are left alone.
	EXPECT_EQ(Prefsctl({"dump", kApp, "other"}).out, "x\tCSTR\t2\tx\n");
}

// The valid change to "other" comes first in the text and the refused one second. An import that
// saved each set as it went would leave "y" behind, which the comparison of files would show.
TEST_F(PrefsctlImportTest, ATypeChangesOnlyWhenForced)
{
	std::string text = "[other]\ny\tLONG\t1\n[settings]\nchange\tCSTR\tx\n";
	std::map<std::string, std::string> before = FileContents(fSettings.Root());
	ChildResult refused = PrefsctlWithInput({"import", kApp}, text);
	EXPECT_EQ(refused.exitCode, 2);
	EXPECT_EQ(refused.err,
		"prefsctl: nothing imported: set \"settings\": the entry \"change\" "
		"holds a 'LONG'; --force stores a 'CSTR' in its place\n");
	EXPECT_EQ(FileContents(fSettings.Root()), before);

	// The same text now passes, and both sets are changed.
	ChildResult forced = PrefsctlWithInput({"import", kApp, "--force"}, text);
	ASSERT_EQ(forced.exitCode, 0) << forced.err;
	EXPECT_EQ(Prefsctl({"get", kApp, "settings", "change"}).out, "x\n");
	EXPECT_EQ(Prefsctl({"get", kApp, "other", "y"}).out, "1\n");
}

struct BadImport {
	std::vector<std::string> options;
	std::string text;
	std::string err;
};

const BadImport kBadImports[] = {
	{{}, "[settings]\nchange\tLONG\t3\n[more]\nn\tLONG\tmany\n",
		"prefsctl: nothing imported: line 4: cannot use \"many\" as 'LONG': a 'LONG' is a "
		"whole number from -2147483648 to 2147483647\n"},
	{{}, "[settings]\nchange\tLONG\t3\n[../escape]\n",
		"prefsctl: nothing imported: line 3: a set name is one or more parts joined by \"/\", "
		"none of them empty, \".\" or \"..\": \"../escape\"\n"},
	{{"--replace"}, "[settings]\nchange\tLONG\t3\r\n",
		"prefsctl: nothing imported: line 2: a control character; write it as \\x and two hex "
		"digits\n"},
	{{}, "change\tLONG\t3\n",
		"prefsctl: nothing imported: line 1: an entry before the first "
		"\"[SET]\" line\n"},
};

TEST_F(PrefsctlImportTest, BadInputChangesNothingAndNamesTheLine)
{
	// One snapshot serves all rows, because none of them may change the store.
	std::map<std::string, std::string> before = FileContents(fSettings.Root());
	for (const BadImport& row : kBadImports) {
		SCOPED_TRACE(row.text);
		std::vector<std::string> args = {"import", kApp};
		args.insert(args.end(), row.options.begin(), row.options.end());
		ChildResult result = PrefsctlWithInput(args, row.text);
		// Refused input exits with 2.
		EXPECT_EQ(result.exitCode, 2);
		EXPECT_EQ(result.err, row.err);
		EXPECT_EQ(FileContents(fSettings.Root()), before);
	}
}

}
