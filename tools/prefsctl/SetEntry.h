// One entry of a set as its message holds it, and the lines that prefsctl
// prints for it. An entry that PREFSetData made has one item of a fixed
// size; one that a program put into the message itself may have several,
// and items that differ in size, and all of them are shown and kept.
#ifndef VISTREL_PREFSCTL_SET_ENTRY_H
#define VISTREL_PREFSCTL_SET_ENTRY_H

#include <SupportDefs.h>

#include <string>
#include <vector>

class BMessage;

struct SetEntry {
	std::string name;
	type_code type = 0;
	bool fixedSize = true;
	std::vector<std::vector<uint8>> items;

	bool operator==(const SetEntry& other) const = default;

	// Every entry of the message, in its order.
	static std::vector<SetEntry> ReadAll(const BMessage& message);

	// Puts the entry into the message in place of any of that name; the
	// entry then comes last. On failure the message holds no entry of
	// that name.
	status_t WriteTo(BMessage* message) const;

	// The type column: the type's four characters (or its hex form), with
	// ":var" after it when the items may differ in size.
	std::string TypeColumn() const;
	static bool ParseTypeColumn(const std::string& text, type_code* type, bool* fixedSize);

	// One line per item, without the newline: the escaped name, the type
	// column, the item's size (for dump only) and its value, joined by
	// tabs.
	std::vector<std::string> Lines(bool withSize) const;
};

#endif
