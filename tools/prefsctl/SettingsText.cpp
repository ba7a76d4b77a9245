/*
 * Writes a set as a "[SET]" line followed by one line per item, and reads such text back into
 * sets. Parse cuts the text into numbered lines and hands them in order to a Reader, which appends
 * to the caller's vector and treats its last element as the current set. Entry lines therefore
 * need a header before them, and the items of one entry must be neighbours. The first bad line
 * ends the reading and leaves no sets.
 */
#include "SettingsText.h"

#include "EntryValue.h"
#include "EscapedText.h"

#include <map>

namespace SettingsText {

std::string
Format(const std::string& setName, const std::vector<SetEntry>& entries)
{
	std::string text = "[" + EscapedText::Escape(setName) + "]\n";
	for (const SetEntry& entry : entries) {
		for (std::string& line : entry.Lines(false)) {
			// A name that begins with "[" or "#" would read back as a header or a comment. An
			// entry "#tmp" is written "\x23tmp", which Unescape turns back; later characters need
			// no such care.
			if (line[0] == '[')
				line.replace(0, 1, "\\x5b");
			else if (line[0] == '#')
				line.replace(0, 1, "\\x23");
			text += line + "\n";
		}
	}
	return text;
}

namespace {

// The reading of one text, line by line.
class Reader {
public:
	explicit Reader(std::vector<SetText>* sets)
		: fSets(sets)
	{
	}

	bool Line(const std::string& line, int number, std::string* problem);

private:
	bool Header(const std::string& line, int number, std::string* problem);
	bool Entry(const std::string& line, int number, std::string* problem);

	// Owned by the caller and must outlive the Reader.
	std::vector<SetText>* fSets;
	// The line of each set's header over the whole text, to name the earlier one when a set is
	// repeated.
	std::map<std::string, int> fSetLines;
	// The lines on which the current set's entries began.
	std::map<std::string, int> fEntryLines;
};

bool
Reader::Line(const std::string& line, int number, std::string* problem)
{
	for (char c : line) {
		// Where char is signed, UTF-8 bytes are negative, and c >= 0 lets them pass. Comments are
		// tested too, and a carriage return is refused, so text with CRLF line ends fails on its
		// first line.
		if ((c >= 0 && c < 0x20 && c != '\t') || c == 0x7f) {
			*problem = "a control character; write it as \\x and two hex digits";
			return false;
		}
	}
	if (line.empty() || line[0] == '#')
		return true;
	if (line[0] == '[')
		return Header(line, number, problem);
	return Entry(line, number, problem);
}

bool
Reader::Header(const std::string& line, int number, std::string* problem)
{
	// Three characters are the least, as in "[a]"; "[]" would name no set.
	if (line.size() < 3 || line.back() != ']') {
		*problem = "a set begins with a line \"[SET]\"";
		return false;
	}
	SetText set;
	set.line = number;
	if (!EscapedText::Unescape(line.substr(1, line.size() - 2), &set.name, problem))
		return false;
	// Names are compared after unescaping, so "[a]" and "[\x61]" are the same set. On a repeat,
	// emplace keeps the first line number for the message.
	auto [earlier, added] = fSetLines.emplace(set.name, number);
	if (!added) {
		*problem = "the set " + EscapedText::Quoted(set.name) + " was given before, on line "
			+ std::to_string(earlier->second);
		return false;
	}
	// Entry names need to be unique only within their set.
	fEntryLines.clear();
	fSets->push_back(std::move(set));
	return true;
}

bool
Reader::Entry(const std::string& line, int number, std::string* problem)
{
	if (fSets->empty()) {
		*problem = "an entry before the first \"[SET]\" line";
		return false;
	}
	size_t first = line.find('\t');
	// Without a first tab the search must not go on, since npos + 1 wraps round to 0.
	size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
	// Exactly two tabs are allowed, so the numbers of a 'RECT' cannot be separated by tabs here.
	if (second == std::string::npos || line.find('\t', second + 1) != std::string::npos) {
		*problem = "an entry is NAME, TYPE and VALUE with a tab between them";
		return false;
	}
	SetEntry entry;
	if (!EscapedText::Unescape(line.substr(0, first), &entry.name, problem))
		return false;
	// In "a", tab, "LONG", tab, "-3" the tabs are at 1 and 6, so the type is the four characters
	// from 2 and the value starts at 7.
	std::string typeText = line.substr(first + 1, second - first - 1);
	if (!SetEntry::ParseTypeColumn(typeText, &entry.type, &entry.fixedSize)) {
		*problem = "a type is four characters, such as LONG, or 0x and eight hex digits: "
			+ EscapedText::Quoted(typeText);
		return false;
	}
	if (entry.type == B_ANY_TYPE) {
		*problem = "'ANYT' cannot be stored";
		return false;
	}
	std::vector<uint8> item;
	std::string why;
	std::string value = line.substr(second + 1);
	if (!EntryValue::Parse(entry.type, value, &item, &why)) {
		*problem = "cannot use " + EscapedText::Quoted(value) + " as '"
			+ EntryValue::FormatType(entry.type) + "': " + why;
		return false;
	}

	std::vector<SetEntry>& entries = fSets->back().entries;
	// A line with the same name as the one before adds an item to that entry.
	if (!entries.empty() && entries.back().name == entry.name) {
		SetEntry& last = entries.back();
		if (last.type != entry.type || last.fixedSize != entry.fixedSize) {
			*problem = "the items of " + EscapedText::Quoted(entry.name) + " have one type column";
			return false;
		}
		// Comparing with the first item is enough, as each earlier one passed the same test. For
		// 'CSTR', "ab" and then "abc" are 3 and 4 bytes with the NUL, so the type must be
		// CSTR:var.
		if (last.fixedSize && last.items[0].size() != item.size()) {
			*problem = "the items of " + EscapedText::Quoted(entry.name) + " differ in size; "
				"write its type as " + last.TypeColumn() + ":var";
			return false;
		}
		last.items.push_back(std::move(item));
		return true;
	}
	// Only a repeat that is not a neighbour gets this far: in a, b, a the third line is refused.
	auto [earlier, added] = fEntryLines.emplace(entry.name, number);
	if (!added) {
		*problem = "the entry " + EscapedText::Quoted(entry.name) + " was given before, on line "
			+ std::to_string(earlier->second) + "; the items of an entry come together";
		return false;
	}
	entry.items.push_back(std::move(item));
	entries.push_back(std::move(entry));
	return true;
}

}

bool
Parse(const std::string& text, std::vector<SetText>* sets, std::string* problem)
{
	sets->clear();
	Reader reader(sets);
	int number = 1;
	// A final newline starts no extra line, and a last line without one is still read. Empty text
	// succeeds with no sets.
	for (size_t start = 0; start < text.size(); number++) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		std::string why;
		if (!reader.Line(text.substr(start, end - start), number, &why)) {
			*problem = "line " + std::to_string(number) + ": " + why;
			// Drops the sets read before the bad line, so the caller gets all of the text or
			// nothing.
			sets->clear();
			return false;
		}
		start = end + 1;
	}
	return true;
}

}
