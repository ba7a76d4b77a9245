#include "EntryValue.h"

#include <charconv>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace EntryValue {

static bool IsPrintable(char c)
{
	return c >= 0x20 && c < 0x7f;
}

std::string FormatType(type_code type)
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

bool ParseType(const std::string& text, type_code* type)
{
	if (text.size() != 4)
		return false;
	type_code code = 0;
	for (char c : text) {
		if (!IsPrintable(c))
			return false;
		code = code << 8 | (uint8)c;
	}
	*type = code;
	return true;
}

static std::string FormatFloat(float value)
{
	char buffer[64];
	std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
	return std::string(buffer, result.ptr);
}

static std::string FormatHex(const uint8* bytes, ssize_t size)
{
	static const char kDigits[] = "0123456789abcdef";
	std::string text;
	for (ssize_t i = 0; i < size; i++) {
		text += kDigits[bytes[i] >> 4];
		text += kDigits[bytes[i] & 0xf];
	}
	return text;
}

// A string up to its NUL, with backslashes and control characters escaped
// so that it stays on its line.
static std::string FormatString(const char* chars, ssize_t size)
{
	std::string text;
	for (ssize_t i = 0; i < size && chars[i] != '\0'; i++) {
		unsigned char c = chars[i];
		if (c == '\\') {
			text += "\\\\";
		} else if (c < 0x20 || c == 0x7f) {
			char escaped[8];
			snprintf(escaped, sizeof(escaped), "\\x%02x", c);
			text += escaped;
		} else {
			text += (char)c;
		}
	}
	return text;
}

std::string Format(type_code type, const void* data, ssize_t size)
{
	const uint8* bytes = static_cast<const uint8*>(data);
	if (type == B_RECT_TYPE && size == 4 * (ssize_t)sizeof(float)) {
		float edges[4];
		memcpy(edges, bytes, sizeof(edges));
		return FormatFloat(edges[0]) + " " + FormatFloat(edges[1]) + " "
			+ FormatFloat(edges[2]) + " " + FormatFloat(edges[3]);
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
	if (type == B_BOOL_TYPE && size == 1)
		return bytes[0] != 0 ? "true" : "false";
	if (type == B_STRING_TYPE)
		return FormatString(static_cast<const char*>(data), size);
	return FormatHex(bytes, size);
}

static bool ParseFloat(const std::string& text, float* value)
{
	if (text.empty())
		return false;
	char* end = nullptr;
	errno = 0;
	*value = strtof(text.c_str(), &end);
	return *end == '\0' && errno != ERANGE;
}

template<typename T>
static void Append(std::vector<uint8>* bytes, const T& value)
{
	const uint8* raw = reinterpret_cast<const uint8*>(&value);
	bytes->insert(bytes->end(), raw, raw + sizeof(value));
}

static bool ParseRect(const std::string& text, std::vector<uint8>* bytes, std::string* problem)
{
	std::vector<std::string> parts;
	std::string part;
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
			*problem = "\"" + edge + "\" is not a number";
			return false;
		}
		Append(bytes, value);
	}
	return true;
}

static int HexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

bool Parse(type_code type, const std::string& text, std::vector<uint8>* bytes,
	std::string* problem)
{
	bytes->clear();
	switch (type) {
		case B_RECT_TYPE:
			return ParseRect(text, bytes, problem);
		case B_INT32_TYPE: {
			char* end = nullptr;
			errno = 0;
			long value = text.empty() ? 0 : strtol(text.c_str(), &end, 10);
			if (text.empty() || *end != '\0' || errno == ERANGE || value < INT32_MIN
				|| value > INT32_MAX) {
				*problem = "a 'LONG' is a whole number from -2147483648 to 2147483647";
				return false;
			}
			Append(bytes, (int32)value);
			return true;
		}
		case B_FLOAT_TYPE: {
			float value;
			if (!ParseFloat(text, &value)) {
				*problem = "a 'FLOT' is a number";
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
		case B_STRING_TYPE:
			bytes->assign(text.begin(), text.end());
			bytes->push_back(0);
			return true;
		default:
			if (text.size() % 2 != 0) {
				*problem = "hex bytes need two digits each";
				return false;
			}
			for (size_t i = 0; i < text.size(); i += 2) {
				int high = HexDigit(text[i]);
				int low = HexDigit(text[i + 1]);
				if (high < 0 || low < 0) {
					*problem = "\"" + text + "\" is not hex";
					return false;
				}
				bytes->push_back((uint8)(high << 4 | low));
			}
			return true;
	}
}

}
