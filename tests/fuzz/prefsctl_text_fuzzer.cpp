// Feeds arbitrary bytes to prefsctl's readers of its text form: as an
// import text, as a value of each type, and as an escaped name. Whatever a
// reader accepts must be written back by its writer into a text that reads
// to the same thing again, and every text written must be free of the
// bytes that a terminal obeys.
#include "EntryValue.h"
#include "EscapedText.h"
#include "SetEntry.h"
#include "SettingsText.h"

#include <stdint.h>

#include <string>
#include <vector>

namespace {

void
Check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

// Tabs and newlines separate the columns and lines of a text; no other
// control byte may be in one.
void
CheckInert(const std::string& text)
{
	for (unsigned char c : text)
		Check(c >= 0x20 ? c != 0x7f : c == '\t' || c == '\n');
}

void
CheckValues(const std::string& text)
{
	const type_code kTypes[] = {B_RECT_TYPE, B_INT32_TYPE, B_FLOAT_TYPE, B_BOOL_TYPE,
		B_STRING_TYPE, B_RAW_TYPE};
	for (type_code type : kTypes) {
		std::vector<uint8> again;
		std::string problem;
		// The bytes as a value of the type: its text reads back to them.
		if (!text.empty()) {
			std::string raw = EntryValue::Format(type, text.data(), text.size());
			CheckInert(raw);
			Check(EntryValue::Parse(type, raw, &again, &problem));
			Check(std::string(again.begin(), again.end()) == text);
		}
		// The bytes as a text: what it reads to is written into a text that
		// reads to the same.
		std::vector<uint8> bytes;
		if (!EntryValue::Parse(type, text, &bytes, &problem))
			continue;
		std::string written = EntryValue::Format(type, bytes.data(), bytes.size());
		CheckInert(written);
		Check(EntryValue::Parse(type, written, &again, &problem));
		Check(again == bytes);
	}
}

void
CheckSettingsText(const std::string& text)
{
	std::vector<SetText> sets;
	std::string problem;
	if (!SettingsText::Parse(text, &sets, &problem))
		return;
	std::string written;
	for (const SetText& set : sets)
		written += SettingsText::Format(set.name, set.entries);
	CheckInert(written);
	std::vector<SetText> again;
	Check(SettingsText::Parse(written, &again, &problem));
	Check(again.size() == sets.size());
	for (size_t i = 0; i < sets.size(); i++)
		Check(again[i].name == sets[i].name && again[i].entries == sets[i].entries);
}

}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text(reinterpret_cast<const char*>(data), size);
	std::string escaped = EscapedText::Escape(text);
	CheckInert(escaped);
	Check(escaped.find('\t') == std::string::npos && escaped.find('\n') == std::string::npos);
	std::string back;
	std::string problem;
	Check(EscapedText::Unescape(escaped, &back, &problem) && back == text);

	CheckValues(text);
	CheckSettingsText(text);
	return 0;
}
