// Entry values as prefsctl shows and reads them: a type code as its four
// characters, and the bytes of an item decoded for the types the tool knows
// ('RECT' as four numbers, 'LONG', 'FLOT', 'BOOL', 'CSTR'), as hex for every
// other type or for an item whose size does not fit its type.
#ifndef VISTREL_PREFSCTL_ENTRY_VALUE_H
#define VISTREL_PREFSCTL_ENTRY_VALUE_H

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace EntryValue {

// The four characters of a type code, or 0x and eight hex digits when one
// of them is not printable.
std::string FormatType(type_code type);

// Four printable characters, as FormatType writes them.
bool ParseType(const std::string& text, type_code* type);

// One line, without control characters.
std::string Format(type_code type, const void* data, ssize_t size);

// The item's bytes for a text written as Format writes it; false, with a
// reason, when the text does not parse for the type.
bool Parse(type_code type, const std::string& text, std::vector<uint8>* bytes,
	std::string* problem);

}

#endif
