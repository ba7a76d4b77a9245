// The text that "prefsctl export" writes and "prefsctl import" reads: the
// sets of one application, each as a line "[SET]" followed by a line per
// item of each of its entries, "NAME<tab>TYPE<tab>VALUE", in the set's
// order. Names and values are in the form of EscapedText and EntryValue; a
// name that begins with "[" or "#" has that character written as \x5b or
// \x23, since a line that begins with "#" is a comment. The items of one
// entry come on consecutive lines; blank lines are left out.
#ifndef VISTREL_PREFSCTL_SETTINGS_TEXT_H
#define VISTREL_PREFSCTL_SETTINGS_TEXT_H

#include "SetEntry.h"

#include <stdio.h>
#include <string>
#include <vector>

struct SetText {
	std::string name;
	int line = 0; // the line of its "[SET]"
	std::vector<SetEntry> entries;
};

namespace SettingsText {

// The lines of one set, newlines included.
std::string Format(const std::string& setName, const std::vector<SetEntry>& entries);

// Reads the whole text; false, with "line N: what is wrong" in problem,
// when any line is not in the form above.
bool Parse(const std::string& text, std::vector<SetText>* sets, std::string* problem);

}

#endif
