// Entry values as prefsctl prints them and reads them back: get, dump, set,
// export, import and watch all use this one form, and reading what Format
// wrote gives the same bytes again, for every type and every value.
//
//   'LONG' (4 bytes)   a whole number: -3
//   'FLOT' (4 bytes)   the shortest decimal that reads back to the same bits:
//                      0.1, 1e-45, -0, inf, -inf; nan for the usual quiet
//                      NaN, nan(0x400001) for one with other payload bits
//   'RECT' (16 bytes)  four such numbers, left top right bottom: 0 0 10 10
//   'BOOL' (1 byte)    true (1) or false (0)
//   'CSTR'             the text before the final NUL, escaped as EscapedText
//                      says; a text that begins with "hex:" is written with
//                      its "h" as \x68
//   other types        hex digits, two a byte: 00ff10
//
// The bytes of a value of the first five types that this form cannot say (a
// 'LONG' of three bytes, a 'BOOL' holding 2, a 'CSTR' without its NUL) are
// written "hex:" and hex digits, which any type reads as the bytes
// themselves.
#ifndef VISTREL_PREFSCTL_ENTRY_VALUE_H
#define VISTREL_PREFSCTL_ENTRY_VALUE_H

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace EntryValue {

// The four characters of a type code, or 0x and eight hex digits when one
// of them is not printable ASCII.
std::string FormatType(type_code type);

// Either form that FormatType writes.
bool ParseType(const std::string& text, type_code* type);

// One line: no control characters, nothing a terminal obeys.
std::string Format(type_code type, const void* data, ssize_t size);

// The item's bytes for a text in the form above (also "1"/"0" for 'BOOL',
// and commas or tabs between the numbers of a 'RECT'); false, with the
// reason, when the text does not give at least one byte of the type.
bool Parse(type_code type, const std::string& text, std::vector<uint8>* bytes,
	std::string* problem);

// The form of one 'FLOT', and its reading.
std::string FormatFloat(float value);
bool ParseFloat(const std::string& text, float* value);

}

#endif
