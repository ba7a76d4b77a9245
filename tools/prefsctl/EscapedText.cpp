#include "EscapedText.h"

#include <stdint.h>

namespace EscapedText {

static const char kHexDigits[] = "0123456789abcdef";

static void
AppendHexByte(std::string* text, unsigned char byte)
{
	*text += "\\x";
	*text += kHexDigits[byte >> 4];
	*text += kHexDigits[byte & 0xf];
}

// The length of the well-formed UTF-8 sequence at bytes[at] and its code
// point, or 0 when the bytes there are not one (a stray continuation byte,
// an overlong form, a surrogate, a code point above U+10FFFF, a sequence cut
// short).
static size_t
DecodeUtf8(const std::string& bytes, size_t at, uint32_t* codePoint)
{
	unsigned char lead = bytes[at];
	size_t length;
	unsigned char low = 0x80;
	unsigned char high = 0xbf;
	if (lead >= 0xc2 && lead <= 0xdf) {
		length = 2;
	} else if (lead >= 0xe0 && lead <= 0xef) {
		length = 3;
		if (lead == 0xe0)
			low = 0xa0;
		else if (lead == 0xed)
			high = 0x9f;
	} else if (lead >= 0xf0 && lead <= 0xf4) {
		length = 4;
		if (lead == 0xf0)
			low = 0x90;
		else if (lead == 0xf4)
			high = 0x8f;
	} else {
		return 0;
	}
	if (at + length > bytes.size())
		return 0;
	uint32_t value = lead & (0x7f >> length);
	for (size_t i = 1; i < length; i++) {
		unsigned char next = bytes[at + i];
		// Only the second byte has the narrower range.
		if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf))
			return 0;
		value = value << 6 | (next & 0x3f);
	}
	*codePoint = value;
	return length;
}

// Characters that a terminal obeys or that reorder or break the line they
// are on, so that a name holding them would not show what it is.
static bool
SteersTheLine(uint32_t codePoint)
{
	return (codePoint >= 0x80 && codePoint <= 0x9f) || codePoint == 0x61c || codePoint == 0x200e
		|| codePoint == 0x200f || (codePoint >= 0x2028 && codePoint <= 0x202e)
		|| (codePoint >= 0x2066 && codePoint <= 0x2069);
}

std::string
Escape(const std::string& bytes)
{
	std::string text;
	text.reserve(bytes.size());
	for (size_t i = 0; i < bytes.size();) {
		unsigned char c = bytes[i];
		if (c == '\\') {
			text += "\\\\";
		} else if (c == '\t') {
			text += "\\t";
		} else if (c == '\n') {
			text += "\\n";
		} else if (c == '\r') {
			text += "\\r";
		} else if (c < 0x20 || c == 0x7f) {
			AppendHexByte(&text, c);
		} else if (c >= 0x80) {
			uint32_t codePoint;
			size_t length = DecodeUtf8(bytes, i, &codePoint);
			if (length == 0) {
				AppendHexByte(&text, c);
			} else {
				for (size_t k = 0; k < length; k++) {
					if (SteersTheLine(codePoint))
						AppendHexByte(&text, bytes[i + k]);
					else
						text += bytes[i + k];
				}
				i += length;
				continue;
			}
		} else {
			text += (char)c;
		}
		i++;
	}
	return text;
}

int
HexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

bool
Unescape(const std::string& text, std::string* bytes, std::string* problem)
{
	std::string result;
	result.reserve(text.size());
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] != '\\') {
			result += text[i];
			continue;
		}
		char next = i + 1 < text.size() ? text[i + 1] : '\0';
		if (next == '\\' || next == 't' || next == 'n' || next == 'r') {
			result += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
			i++;
			continue;
		}
		if (next == 'x' && i + 3 < text.size() && HexValue(text[i + 2]) >= 0
			&& HexValue(text[i + 3]) >= 0) {
			result += (char)(HexValue(text[i + 2]) << 4 | HexValue(text[i + 3]));
			i += 3;
			continue;
		}
		*problem = "a backslash begins \\\\, \\t, \\n, \\r or \\x and two hex digits";
		return false;
	}
	*bytes = std::move(result);
	return true;
}

std::string
Quoted(const std::string& bytes)
{
	return "\"" + Escape(bytes) + "\"";
}

}
