// The text form of prefsctl, in this process: every value of every type
// and every name comes back from its text byte for byte, and no text holds
// a byte that a terminal obeys.
#include "EntryValue.h"
#include "EscapedText.h"
#include "SetEntry.h"
#include "SettingsText.h"
#include "StoreProblem.h"

#include "libprefs.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <random>
#include <string.h>

namespace {

// Whether the text could reach a terminal without commanding it: no C0
// control, no DEL, only well-formed UTF-8 (checked here by encoding each
// code point again), and none of the characters that steer a terminal or a
// line: C1 controls, U+061C, U+200E, U+200F, U+2028 to U+202E, U+2066 to
// U+2069.
bool
IsInert(const std::string& text)
{
	// The header does not advance i, because a character may be one to four bytes long: each
	// branch that goes on moves it by the length it has read.
	for (size_t i = 0; i < text.size();) {
		unsigned char c = text[i];
		if (c < 0x20 || c == 0x7f)
			return false;
		if (c < 0x80) {
			i++;
			continue;
		}
		// The length follows from the lead byte. A byte from 0x80 to 0xbf can only continue a
		// character, so here it gives 0 and is refused, as is a character cut off by the end of
		// the text.
		size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
		if (length == 0 || i + length > text.size())
			return false;
		// Keeps the bits of the lead byte that belong to the code point: 0x7f >> 2 is 0x1f for two
		// bytes, 0x7f >> 3 is 0x0f for three. For e2 80 a8 this gives 2, and the loop makes it
		// 0x2028.
		uint32 point = c & (0x7f >> length);
		for (size_t k = 1; k < length; k++)
			point = point << 6 | (text[i + k] & 0x3f);
		std::string again;
		if (point < 0x800) {
			again = {(char)(0xc0 | point >> 6), (char)(0x80 | (point & 0x3f))};
		} else if (point < 0x10000) {
			again = {(char)(0xe0 | point >> 12), (char)(0x80 | (point >> 6 & 0x3f)),
				(char)(0x80 | (point & 0x3f))};
		} else {
			again = {(char)(0xf0 | point >> 18), (char)(0x80 | (point >> 12 & 0x3f)),
				(char)(0x80 | (point >> 6 & 0x3f)), (char)(0x80 | (point & 0x3f))};
		}
		// A bad continuation byte or a form that is too long encodes differently the second time.
		// Two bytes are the shortest form written above, so c0 af comes back unchanged as 0x2f,
		// and the test against 0x80 refuses it. Surrogates and points past 0x10ffff also encode to
		// the same bytes and need their own tests.
		if (text.compare(i, length, again) != 0 || point < 0x80 || point > 0x10ffff
			|| (point >= 0xd800 && point <= 0xdfff))
			return false;
		// Points below 0x80 are gone by now, so the first comparison covers exactly the C1
		// controls, 0x80 to 0x9f.
		if (point <= 0x9f || point == 0x61c || point == 0x200e || point == 0x200f
			|| (point >= 0x2028 && point <= 0x202e) || (point >= 0x2066 && point <= 0x2069))
			return false;
		i += length;
	}
	return true;
}

bool
HasRawControl(const std::string& text)
{
	// Read as unsigned char, since with a signed char each byte from 0x80 up would be negative and
	// count as a control.
	for (unsigned char c : text) {
		if (c < 0x20 || c == 0x7f)
			return true;
	}
	return false;
}

std::string
RandomBytes(std::mt19937* random, size_t size)
{
	// Mostly the bytes that are trouble: controls, backslashes, the lead
	// and continuation bytes of UTF-8.
	static const unsigned char kTrouble[] = {0, '\t', '\n', '\r', 0x1b, 0x7f, '\\', 'x', 'h', 'e',
		':', '[', '#', 0x80, 0x9b, 0xc2, 0xe2, 0x80, 0xae, 0xf0, 0xff, 'a'};
	std::string bytes;
	for (size_t i = 0; i < size; i++) {
		// Half of the bytes come from the list and half from the full range. The generator is
		// passed by pointer so that calls go on with its sequence, and the fixed seeds of the
		// callers make a failure come back in the next run.
		if ((*random)() % 2 == 0)
			bytes += (char)kTrouble[(*random)() % sizeof(kTrouble)];
		else
			bytes += (char)((*random)() & 0xff);
	}
	return bytes;
}

TEST(PrefsctlTextTest, FloatsReadBackBitForBit)
{
	// Every 997th bit pattern covers every exponent, subnormals, both
	// infinities and NaNs with many payloads; the rest are the edges.
	std::vector<uint32> patterns = {0, 0x80000000, 1, 0x80000001, 0x007fffff, 0x00800000,
		0x7f7fffff, 0xff7fffff, 0x7f800000, 0xff800000, 0x7fc00000, 0xffc00000, 0x7f800001,
		0x7fffffff, 0xffffffff, 0x3dcccccd};
	// The counter has 64 bits because a 32-bit one would wrap around and never pass 0xffffffff. An
	// exponent spans 2^23 patterns, so each is hit more than 8000 times.
	for (uint64 bits = 0; bits <= 0xffffffff; bits += 997)
		patterns.push_back((uint32)bits);
	for (uint32 bits : patterns) {
		float value;
		memcpy(&value, &bits, sizeof(value));
		std::string text = EntryValue::FormatFloat(value);
		float back = 0;
		ASSERT_TRUE(EntryValue::ParseFloat(text, &back)) << text;
		uint32 backBits;
		memcpy(&backBits, &back, sizeof(backBits));
		// Compares bits, because as floats a nan differs even from itself, and 0 and -0 are equal.
		ASSERT_EQ(backBits, bits) << text;
	}
}

struct FloatText {
	const char* text;
	bool good;
	// Looked at only when good is true.
	uint32 bits;
};

// The number in nan(...) is the low 23 bits of the float: nan(0x1) is 0x7f800000 with 1 added, and
// a plain nan stands for 0x400000. That is why 0x0 is refused, as those bits are infinity, and
// 0x800000, which needs a 24th bit. 1e39 is too large for a float, and 1e-50 is refused instead of
// becoming 0.
const FloatText kFloatTexts[] = {
	{"0.1", true, 0x3dcccccd},
	{"+0.1", true, 0x3dcccccd},
	{"1e-45", true, 0x00000001},
	{"-0", true, 0x80000000},
	{"inf", true, 0x7f800000},
	{"+inf", true, 0x7f800000},
	{"-inf", true, 0xff800000},
	{"nan", true, 0x7fc00000},
	{"-nan", true, 0xffc00000},
	{"nan(0x1)", true, 0x7f800001},
	{"-nan(0x7fffff)", true, 0xffffffff},
	{"3.4028235e+38", true, 0x7f7fffff},
	{"", false, 0},
	{"+", false, 0},
	{"+-1", false, 0},
	{"++1", false, 0},
	{" 1", false, 0},
	{"1 ", false, 0},
	{"1.5x", false, 0},
	{"1e39", false, 0},
	{"1e-50", false, 0},
	{"nan(0x0)", false, 0},
	{"nan(0x800000)", false, 0},
	{"nan(1)", false, 0},
	{"nan(0x1", false, 0},
	{"nanx", false, 0},
};

TEST(PrefsctlTextTest, FloatTextsAreReadOrRefused)
{
	for (const FloatText& row : kFloatTexts) {
		SCOPED_TRACE(row.text);
		float value = 0;
		ASSERT_EQ(EntryValue::ParseFloat(row.text, &value), row.good);
		if (row.good) {
			uint32 bits;
			memcpy(&bits, &value, sizeof(bits));
			EXPECT_EQ(bits, row.bits);
		}
	}
}

TEST(PrefsctlTextTest, EveryValueOfEveryTypeComesBackFromItsText)
{
	const type_code kTypes[] = {B_RECT_TYPE, B_INT32_TYPE, B_FLOAT_TYPE, B_BOOL_TYPE,
		B_STRING_TYPE, B_RAW_TYPE, B_MESSAGE_TYPE, 0x00000001};
	std::mt19937 random(12);
	for (type_code type : kTypes) {
		SCOPED_TRACE(EntryValue::FormatType(type));
		// Even rounds take 1 to 40 bytes, odd ones the size that fits the type: 16 for a
		// rectangle, 1 for a bool, 4 for the rest. No round has size 0, since an entry holds at
		// least one byte.
		for (int i = 0; i < 20000; i++) {
			// Sizes that fit the type as often as sizes that do not.
			size_t size = i % 2 == 0  ? 1 + random() % 40
				: type == B_RECT_TYPE ? 16
				: type == B_BOOL_TYPE ? 1
									  : 4;
			std::string bytes = RandomBytes(&random, size);
			// One round in four is a string that ends as a CSTR should, with three random bytes
			// before its NUL. Left to chance, few would, and the escaped form would hardly be
			// tried beside the hex form.
			if (type == B_STRING_TYPE && i % 4 == 1)
				bytes.back() = '\0';
			std::string text = EntryValue::Format(type, bytes.data(), bytes.size());
			ASSERT_FALSE(HasRawControl(text)) << text;
			ASSERT_TRUE(IsInert(text)) << text;
			std::vector<uint8> back;
			std::string problem;
			ASSERT_TRUE(EntryValue::Parse(type, text, &back, &problem)) << text << ": " << problem;
			ASSERT_EQ(std::string(back.begin(), back.end()), bytes) << text;
		}
	}
}

struct ValueText {
	type_code type;
	std::string bytes;
	std::string text;
};

// The lengths are written out because the bytes hold NULs. They also decide the form: "hex:ff"
// with 7 bytes has its closing NUL and is shown as text with the h escaped, with 6 it has none and
// is shown in hex. A lone NUL is the empty string. The bytes of -3 are in little-endian order.
const ValueText kValueTexts[] = {
	{B_INT32_TYPE, std::string("\xfd\xff\xff\xff", 4), "-3"},
	{B_INT32_TYPE, std::string("\x01\x02\x03", 3), "hex:010203"},
	{B_BOOL_TYPE, std::string("\x01", 1), "true"},
	{B_BOOL_TYPE, std::string("\x02", 1), "hex:02"},
	{B_STRING_TYPE, std::string("a\\b\tc\n\r\x1b\x7f", 10), "a\\\\b\\tc\\n\\r\\x1b\\x7f"},
	{B_STRING_TYPE, std::string("hex:ff", 7), "\\x68ex:ff"},
	{B_STRING_TYPE, std::string("hex:ff", 6), "hex:6865783a6666"},
	{B_STRING_TYPE, std::string("", 1), ""},
	{B_STRING_TYPE, std::string("a\0b", 4), "a\\x00b"},
	{B_STRING_TYPE, std::string("caf\xc3\xa9", 6), "caf\xc3\xa9"},
	{B_STRING_TYPE, std::string("\xc2\x85\xe2\x80\xa8\xe2\x81\xa6\xd8\x9c", 11),
		"\\xc2\\x85\\xe2\\x80\\xa8\\xe2\\x81\\xa6\\xd8\\x9c"},
	{B_STRING_TYPE, std::string("\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80", 10),
		"\\xc0\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80"},
	{B_STRING_TYPE, std::string("\xf0\x9f\x91\x80", 5), "\xf0\x9f\x91\x80"},
	{B_RAW_TYPE, std::string("\x00\xff", 2), "00ff"},
};

TEST(PrefsctlTextTest, ValuesHaveTheirForm)
{
	for (const ValueText& row : kValueTexts) {
		SCOPED_TRACE(row.text);
		EXPECT_EQ(EntryValue::Format(row.type, row.bytes.data(), row.bytes.size()), row.text);
		std::vector<uint8> back;
		std::string problem;
		// The same row is read in the other direction, so the text is both what Format writes and
		// something Parse accepts.
		ASSERT_TRUE(EntryValue::Parse(row.type, row.text, &back, &problem)) << problem;
		EXPECT_EQ(std::string(back.begin(), back.end()), row.bytes);
	}
}

TEST(PrefsctlTextTest, NamesComeBackAndStayInert)
{
	std::mt19937 random(34);
	for (int i = 0; i < 50000; i++) {
		// Lengths from 0 to 23: the empty name has to come back too, although the set command
		// refuses one.
		std::string name = RandomBytes(&random, random() % 24);
		std::string text = EscapedText::Escape(name);
		ASSERT_TRUE(IsInert(text)) << text;
		std::string back;
		std::string problem;
		ASSERT_TRUE(EscapedText::Unescape(text, &back, &problem)) << text;
		ASSERT_EQ(back, name) << text;
	}
}

TEST(PrefsctlTextTest, BadEscapesAreRefused)
{
	// A lone backslash at the start and at the end, an unknown letter, hex digits missing or
	// wrong, a capital X, and the octal form of C, which is not taken for a NUL.
	for (const char* text : {"\\", "a\\", "\\q", "\\x", "\\x1", "\\x1g", "\\X41", "\\0"}) {
		SCOPED_TRACE(text);
		std::string bytes;
		std::string problem;
		EXPECT_FALSE(EscapedText::Unescape(text, &bytes, &problem));
		EXPECT_EQ(problem, "a backslash begins \\\\, \\t, \\n, \\r or \\x and two hex digits");
	}
}

TEST(PrefsctlTextTest, TypesComeBackFromTheirText)
{
	// 0x41420943 is "AB", a tab and "C": three printable characters do not make a type fit to
	// print as it is. Four backslashes and four spaces are printable, yet might be lost when the
	// text is read.
	for (type_code type : {(type_code)B_INT32_TYPE, (type_code)0x00000001, (type_code)0x41420943,
			 (type_code)0x5c5c5c5c, (type_code)0xffffffff, (type_code)0x20202020}) {
		std::string text = EntryValue::FormatType(type);
		ASSERT_TRUE(IsInert(text)) << text;
		type_code back = 0;
		ASSERT_TRUE(EntryValue::ParseType(text, &back)) << text;
		EXPECT_EQ(back, type) << text;
	}
	EXPECT_EQ(EntryValue::FormatType(0x00000001), "0x00000001");
}

TEST(PrefsctlTextTest, SettingsTextComesBackWithHostileNames)
{
	std::mt19937 random(56);
	std::vector<SetText> sets(3);
	for (size_t s = 0; s < sets.size(); s++) {
		// The number in front keeps the set names apart whatever bytes follow, because Parse
		// refuses a set given twice.
		sets[s].name = "set" + std::to_string(s) + RandomBytes(&random, 6);
		for (int e = 0; e < 30; e++) {
			SetEntry entry;
			entry.name = std::to_string(e) + RandomBytes(&random, random() % 10);
			// Entries 0, 5, 10 and 15 begin with "[", "#", a tab and a backslash, which in this
			// text open a set, open a comment, part the columns and begin an escape. The names
			// have to be written so that none of them does so here.
			if (e % 5 == 0)
				entry.name[0] = "[#\t\\"[e % 4];
			entry.type = e % 3 == 0 ? B_STRING_TYPE : e % 3 == 1 ? B_INT32_TYPE : B_RAW_TYPE;
			// Every fourth entry may have items of different sizes. Such an entry can still get
			// one item, or several of equal size, so the text has to carry the flag itself and not
			// leave it to be worked out from the items.
			entry.fixedSize = e % 4 != 0;
			size_t items = 1 + random() % 3;
			size_t size = 1 + random() % 8;
			for (size_t k = 0; k < items; k++) {
				std::string bytes = RandomBytes(&random,
					entry.fixedSize ? size : 1 + random() % 8);
				entry.items.emplace_back(bytes.begin(), bytes.end());
			}
			sets[s].entries.push_back(entry);
		}
	}
	// The reader has to pass over the comment and the empty line, although they come before the
	// first set.
	std::string text = "# a comment\n\n";
	for (const SetText& set : sets)
		text += SettingsText::Format(set.name, set.entries);
	for (size_t start = 0, end; start < text.size(); start = end + 1) {
		end = text.find('\n', start);
		std::string line = text.substr(start, end - start);
		std::string rest;
		// Tabs part the columns and are allowed, so they are replaced before the check. Any other
		// control left in a line came from a name or value that was not escaped.
		for (char c : line)
			rest += c == '\t' ? ' ' : c;
		ASSERT_FALSE(HasRawControl(rest)) << line;
	}
	std::vector<SetText> back;
	std::string problem;
	ASSERT_TRUE(SettingsText::Parse(text, &back, &problem)) << problem;
	ASSERT_EQ(back.size(), sets.size());
	for (size_t s = 0; s < sets.size(); s++) {
		EXPECT_EQ(back[s].name, sets[s].name);
		EXPECT_TRUE(back[s].entries == sets[s].entries) << s;
	}
}

struct BadText {
	const char* text;
	const char* problem;
};

const BadText kBadTexts[] = {
	{"n\tLONG\t1\n", "line 1: an entry before the first \"[SET]\" line"},
	{"[s]\nn\tLONG\n", "line 2: an entry is NAME, TYPE and VALUE with a tab between them"},
	{"[s]\nn\tLONG\t1\t2\n", "line 2: an entry is NAME, TYPE and VALUE with a tab between them"},
	{"[s]\n\n# fine\nn\tLONG\tseven\n",
		"line 4: cannot use \"seven\" as 'LONG': a 'LONG' is a whole number from "
		"-2147483648 to 2147483647"},
	{"[s]\nn\tLONGER\t1\n",
		"line 2: a type is four characters, such as LONG, or 0x and eight hex digits: \"LONGER\""},
	{"[s]\nn\tANYT\t00\n", "line 2: 'ANYT' cannot be stored"},
	{"[s]\nn\\q\tLONG\t1\n",
		"line 2: a backslash begins \\\\, \\t, \\n, \\r or \\x and two hex digits"},
	{"[s]\nn\tCSTR\ta\rb\n", "line 2: a control character; write it as \\x and two hex digits"},
	{"[s]\r\n", "line 1: a control character; write it as \\x and two hex digits"},
	{"[s\n", "line 1: a set begins with a line \"[SET]\""},
	{"[]\n", "line 1: a set begins with a line \"[SET]\""},
	{"[s]\n[t]\n[s]\n", "line 3: the set \"s\" was given before, on line 1"},
	{"[s]\nn\tLONG\t1\nm\tLONG\t2\nn\tLONG\t3\n",
		"line 4: the entry \"n\" was given before, on line 2; the items of an entry come "
		"together"},
	{"[s]\nn\tLONG\t1\nn\tCSTR\tx\n", "line 3: the items of \"n\" have one type column"},
	{"[s]\nn\tRAWT\t00\nn\tRAWT\t0000\n",
		"line 3: the items of \"n\" differ in size; write its type as RAWT:var"},
	{"[s]\nn\tRAWT\t\n", "line 2: cannot use \"\" as 'RAWT': an entry holds at least one byte"},
};

TEST(PrefsctlTextTest, BadSettingsTextNamesTheLine)
{
	for (const BadText& row : kBadTexts) {
		SCOPED_TRACE(row.text);
		std::vector<SetText> sets;
		std::string problem;
		EXPECT_FALSE(SettingsText::Parse(row.text, &sets, &problem));
		EXPECT_EQ(problem, row.problem);
		// Nothing may be handed over from a text that is refused, not even the sets before the bad
		// line, such as "s" and "t" in the row that repeats "s".
		EXPECT_TRUE(sets.empty());
	}
}

struct StatusWords {
	status_t status;
	const char* words;
};

// The path holds an escape character, and each message that shows the path has to print it as
// \x1b. The last row is a code without words of its own: it gets the C library's text with the
// path after it, so that row depends on the library's wording.
const StatusWords kStatusWords[] = {
	{B_BAD_DATA, "the set file /s/x\\x1b is damaged"},
	{B_PERMISSION_DENIED, "permission denied: /s/x\\x1b"},
	{B_NOT_ALLOWED, "permission denied: /s/x\\x1b"},
	{B_DEVICE_FULL, "no space left on the disk for /s/x\\x1b"},
	{B_READ_ONLY_DEVICE, "/s/x\\x1b is on a read-only file system"},
	{status_from_errno(EFBIG), "/s/x\\x1b would grow past the largest file allowed"},
	{B_IS_A_DIRECTORY, "/s/x\\x1b is a directory, not a set file"},
	{B_NOT_A_DIRECTORY, "a part of /s/x\\x1b is a file, not a directory"},
	{B_ENTRY_NOT_FOUND, "/s/x\\x1b does not exist"},
	{PREF_PATH_TOO_LONG, "the path /s/x\\x1b would be longer than 1023 bytes"},
	{B_NO_MEMORY, "out of memory"},
	{B_IO_ERROR, "input/output error on /s/x\\x1b"},
	{PREF_NOT_INITIALIZED, "the store is not open"},
	{PREF_IN_USE, "the set is in use"},
	// B_ERROR says only that the file could not be used: the file is
	// looked at for why, and /s does not exist.
	{B_ERROR, "/s/x\\x1b does not exist"},
	{status_from_errno(EDOM), "Numerical argument out of domain (/s/x\\x1b)"},
};

TEST(PrefsctlTextTest, StoreFailuresAreSaidInWords)
{
	for (const StatusWords& row : kStatusWords) {
		SCOPED_TRACE(row.words);
		EXPECT_EQ(StoreProblem::Describe(row.status, "/s/x\x1b"), row.words);
	}
}

}
