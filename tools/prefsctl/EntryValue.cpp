/*
 * Converts an entry's type and bytes to text and back. Format gives a readable form when the size
 * and content suit the type, and hex digits otherwise; Parse chooses its reader by the "hex:"
 * prefix first and by the type second. The two must change together, since text that Format prints
 * is read by Parse under the same rules. Numbers are copied as they lie in memory, in the
 * machine's own byte order.
 */
#include "EntryValue.h"

#include "EscapedText.h"

#include <charconv>
#include <stdio.h>
#include <string.h>

namespace EntryValue {

static const char kHexPrefix[] = "hex:";
// sizeof counts the closing null, so 5 - 1 gives the 4 characters to compare.
static const size_t kHexPrefixLength = sizeof(kHexPrefix) - 1;

// Uses fixed ASCII bounds, so the locale has no say. Bytes from 0x80 up fail whether char is
// signed or not.
static bool
IsPrintable(char c)
{
	return c >= 0x20 && c < 0x7f;
}

// Takes the highest byte as the first character, so 0x4c4f4e47 gives "LONG". One unprintable byte
// turns the whole code into hex: 1 gives "0x00000001". That is ten characters, a length ParseType
// can't confuse with the four of a plain code.
std::string
FormatType(type_code type)
{
	char chars[4] = {(char)(type >> 24), (char)(type >> 16), (char)(type >> 8), (char)type};
	bool printable = true;
	for (char c : chars)
		printable &= IsPrintable(c);
	if (printable)
		return std::string(chars, 4);
	char hex[16];
	snprintf(hex, sizeof(hex), "0x%08x", (unsigned)type);
	return hex;
}

bool
ParseType(const std::string& text, type_code* type)
{
	type_code code = 0;
	if (text.size() == 4) {
		for (char c : text) {
			if (!IsPrintable(c))
				return false;
			// For "LONG" the code grows from 0x4c to 0x4c4f, 0x4c4f4e and 0x4c4f4e47. The cast
			// keeps a signed char from spreading its sign over the bytes above.
			code = code << 8 | (uint8)c;
		}
	} else if (text.size() == 10 && text[0] == '0' && text[1] == 'x') {
		for (size_t i = 2; i < text.size(); i++) {
			int digit = EscapedText::HexValue(text[i]);
			if (digit < 0)
				return false;
			// Eight digits of four bits fill the 32 bits exactly, so nothing is shifted out.
			code = code << 4 | digit;
		}
	} else {
		return false;
	}
	*type = code;
	return true;
}

// A NaN's sign and its 23 fraction bits; the usual quiet NaN has only the
// top one of them set.
static const uint32 kExponentBits = 0x7f800000;
static const uint32 kFractionBits = 0x007fffff;
static const uint32 kQuietNaN = 0x00400000;

std::string
FormatFloat(float value)
{
	uint32 bits;
	memcpy(&bits, &value, sizeof(bits));
	// All exponent bits set with a zero fraction is an infinity, which is left to to_chars. A NaN
	// is written by hand to keep its sign and fraction: 0x7fc00001 gives "nan(0x400001)", and
	// 0xffc00000 gives just "-nan".
	if ((bits & kExponentBits) == kExponentBits && (bits & kFractionBits) != 0) {
		std::string text = (bits & 0x80000000) != 0 ? "-nan" : "nan";
		uint32 fraction = bits & kFractionBits;
		if (fraction != kQuietNaN) {
			char payload[24];
			snprintf(payload, sizeof(payload), "(0x%x)", (unsigned)fraction);
			text += payload;
		}
		return text;
	}
	// The shortest text that reads back to these bits, subnormals and
	// infinities included.
	char buffer[64];
	std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
	return std::string(buffer, result.ptr);
}

// Expects "nan" at start, already matched by the caller. What follows is either nothing, for the
// usual quiet NaN, or a fraction in the form FormatFloat prints.
static bool
ParseNaN(const std::string& text, size_t start, bool negative, float* value)
{
	uint32 fraction = kQuietNaN;
	std::string rest = text.substr(start + 3);
	if (!rest.empty()) {
		// Five characters are the least that hold a digit, as in "(0x1)".
		if (rest.size() < 5 || rest.compare(0, 3, "(0x") != 0 || rest.back() != ')')
			return false;
		const char* first = rest.data() + 3;
		const char* last = rest.data() + rest.size() - 1;
		std::from_chars_result result = std::from_chars(first, last, fraction, 16);
		// A zero fraction would make an infinity, and one above 0x7fffff would run into the
		// exponent bits. "-nan(0x1)" passes and becomes 0xff800001.
		if (result.ptr != last || result.ec != std::errc() || fraction == 0
			|| (fraction & ~kFractionBits) != 0)
			return false;
	}
	uint32 bits = (negative ? 0x80000000 : 0) | kExponentBits | fraction;
	memcpy(value, &bits, sizeof(bits));
	return true;
}

bool
ParseFloat(const std::string& text, float* value)
{
	size_t start = 0;
	bool negative = false;
	if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
		negative = text[0] == '-';
		start = 1;
	}
	if (text.compare(start, 3, "nan") == 0)
		return ParseNaN(text, start, negative, value);
	// from_chars takes no "+"; it reads a "-" itself.
	const char* first = text.data() + (text[0] == '+' ? 1 : 0);
	const char* last = text.data() + text.size();
	// Without this test "+-1" would be read as -1 once the plus is skipped. An empty text and a
	// lone "+" stop here too.
	if (first == last || (text[0] == '+' && (*first == '+' || *first == '-')))
		return false;
	std::from_chars_result result = std::from_chars(first, last, *value);
	// The whole text must be used up, so "1.5x" is refused, and so is a number out of range such
	// as 1e39.
	return result.ptr == last && result.ec == std::errc();
}

static std::string
FormatHex(const uint8* bytes, ssize_t size)
{
	static const char kDigits[] = "0123456789abcdef";
	std::string text;
	for (ssize_t i = 0; i < size; i++) {
		text += kDigits[bytes[i] >> 4];
		text += kDigits[bytes[i] & 0xf];
	}
	return text;
}

// The types whose values have a form of their own; the others are hex.
static bool
IsDecoded(type_code type)
{
	return type == B_RECT_TYPE || type == B_INT32_TYPE || type == B_FLOAT_TYPE
		|| type == B_BOOL_TYPE || type == B_STRING_TYPE;
}

std::string
Format(type_code type, const void* data, ssize_t size)
{
	const uint8* bytes = static_cast<const uint8*>(data);
	// Each readable form asks for the exact size too. An entry of another size falls through to
	// hex: a 'LONG' of the two bytes 1 and 2 prints as "hex:0102".
	if (type == B_RECT_TYPE && size == 4 * (ssize_t)sizeof(float)) {
		float edges[4];
		// Copied rather than cast, since the data need not be aligned for a float.
		memcpy(edges, bytes, sizeof(edges));
		return FormatFloat(edges[0]) + " " + FormatFloat(edges[1]) + " " + FormatFloat(edges[2])
			+ " " + FormatFloat(edges[3]);
	}
	if (type == B_INT32_TYPE && size == (ssize_t)sizeof(int32)) {
		int32 value;
		memcpy(&value, bytes, sizeof(value));
		return std::to_string(value);
	}
	if (type == B_FLOAT_TYPE && size == (ssize_t)sizeof(float)) {
		float value;
		memcpy(&value, bytes, sizeof(value));
		return FormatFloat(value);
	}
	// Only 0 and 1 have words; a byte of 2 prints as "hex:02", so its value isn't lost.
	if (type == B_BOOL_TYPE && size == 1 && bytes[0] <= 1)
		return bytes[0] != 0 ? "true" : "false";
	// The closing null is dropped here and put back by Parse. A string without one is shown as
	// hex, which keeps that difference visible.
	if (type == B_STRING_TYPE && size >= 1 && bytes[size - 1] == '\0') {
		std::string text = EscapedText::Escape(std::string((const char*)bytes, size - 1));
		// A string that itself begins with "hex:" would be taken for bytes when read back. Its "h"
		// is written as an escape, so "hex:41" prints as "\x68ex:41".
		if (text.compare(0, kHexPrefixLength, kHexPrefix) == 0)
			text.replace(0, 1, "\\x68");
		return text;
	}
	// These types need the prefix, or Parse would read the digits in the type's own form. The
	// other types are read as hex anyway.
	if (IsDecoded(type))
		return kHexPrefix + FormatHex(bytes, size);
	return FormatHex(bytes, size);
}

// Copies the value's memory as it is, so T must be a plain type without pointers or padding, as
// int32 and float are.
template<typename T>
static void
Append(std::vector<uint8>* bytes, const T& value)
{
	const uint8* raw = reinterpret_cast<const uint8*>(&value);
	bytes->insert(bytes->end(), raw, raw + sizeof(value));
}

static const char kFloatProblem[] =
	"a number from -3.4028235e+38 to 3.4028235e+38 (1e-45 is the smallest beside 0), "
	"inf, -inf or nan";

static bool
ParseRect(const std::string& text, std::vector<uint8>* bytes, std::string* problem)
{
	std::vector<std::string> parts;
	std::string part;
	// The added space ends the last part. Empty parts are skipped, so "0, 0, 639,479" gives four
	// numbers although commas and spaces meet.
	for (char c : text + " ") {
		if (c == ' ' || c == '\t' || c == ',') {
			if (!part.empty())
				parts.push_back(part);
			part.clear();
		} else {
			part += c;
		}
	}
	if (parts.size() != 4) {
		*problem = "a rectangle is four numbers: left top right bottom";
		return false;
	}
	for (const std::string& edge : parts) {
		float value;
		if (!ParseFloat(edge, &value)) {
			*problem = EscapedText::Quoted(edge) + " is not " + kFloatProblem;
			return false;
		}
		// Edges are added as they are read, so after a bad one the earlier ones remain in bytes;
		// the result counts only when true is returned.
		Append(bytes, value);
	}
	return true;
}

static bool
ParseHex(const std::string& text, std::vector<uint8>* bytes, std::string* problem)
{
	if (text.empty()) {
		*problem = "an entry holds at least one byte";
		return false;
	}
	// An even length also keeps text[i + 1] below inside the text.
	if (text.size() % 2 != 0) {
		*problem = "hex bytes need two digits each";
		return false;
	}
	for (size_t i = 0; i < text.size(); i += 2) {
		int high = EscapedText::HexValue(text[i]);
		int low = EscapedText::HexValue(text[i + 1]);
		if (high < 0 || low < 0) {
			*problem = EscapedText::Quoted(text) + " is not hex";
			return false;
		}
		bytes->push_back((uint8)(high << 4 | low));
	}
	return true;
}

bool
Parse(type_code type, const std::string& text, std::vector<uint8>* bytes, std::string* problem)
{
	bytes->clear();
	// Tested before the type, so that raw bytes can be given for a type with its own form; their
	// number is not compared with the type's size.
	if (text.compare(0, kHexPrefixLength, kHexPrefix) == 0)
		return ParseHex(text.substr(kHexPrefixLength), bytes, problem);
	switch (type) {
		case B_RECT_TYPE:
			return ParseRect(text, bytes, problem);
		case B_INT32_TYPE: {
			const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
			const char* last = text.data() + text.size();
			int32 value = 0;
			std::from_chars_result result = std::from_chars(first, last, value);
			// As in ParseFloat, "+-5" is refused. 2147483648 comes back from from_chars as out of
			// range.
			if (first == last || (text[0] == '+' && *first == '-') || result.ptr != last
				|| result.ec != std::errc()) {
				*problem = "a 'LONG' is a whole number from -2147483648 to 2147483647";
				return false;
			}
			Append(bytes, value);
			return true;
		}
		case B_FLOAT_TYPE: {
			float value;
			if (!ParseFloat(text, &value)) {
				*problem = std::string("a 'FLOT' is ") + kFloatProblem;
				return false;
			}
			Append(bytes, value);
			return true;
		}
		case B_BOOL_TYPE:
			if (text == "true" || text == "1") {
				bytes->push_back(1);
				return true;
			}
			if (text == "false" || text == "0") {
				bytes->push_back(0);
				return true;
			}
			*problem = "a 'BOOL' is true or false";
			return false;
		case B_STRING_TYPE: {
			std::string chars;
			if (!EscapedText::Unescape(text, &chars, problem))
				return false;
			bytes->assign(chars.begin(), chars.end());
			// The stored string includes its null, so an empty text still makes an entry of one
			// byte.
			bytes->push_back(0);
			return true;
		}
		default:
			return ParseHex(text, bytes, problem);
	}
}

}
