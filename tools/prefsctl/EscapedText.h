// Bytes as prefsctl prints them and reads them back: names of applications,
// sets and entries, and the text of string values. What is printed stays on
// its line and cannot command a terminal; whatever the bytes were, reading
// the printed text back gives them again.
//
// The form: a backslash is written "\\", a tab "\t", a newline "\n", a
// carriage return "\r", and any other byte may be written "\xHH" (two hex
// digits). On output "\xHH" stands for every other control byte (below 0x20,
// and 0x7f), for every byte that is not part of well-formed UTF-8, and for
// the bytes of the characters that steer a terminal or the direction of a
// line (C1 controls U+0080 to U+009F, U+061C, U+200E, U+200F, U+2028 to
// U+202E, U+2066 to U+2069). Other characters, UTF-8 text included, are
// written as they are.
#ifndef VISTREL_PREFSCTL_ESCAPED_TEXT_H
#define VISTREL_PREFSCTL_ESCAPED_TEXT_H

#include <string>

namespace EscapedText {

std::string Escape(const std::string& bytes);

// Undoes Escape, and takes any other byte as itself. False, with the
// reason, for a backslash that begins none of the escapes above.
bool Unescape(const std::string& text, std::string* bytes, std::string* problem);

// Escape between double quotes, for messages.
std::string Quoted(const std::string& bytes);

// The value of a hex digit (either case), or -1.
int HexValue(char c);

}

#endif
