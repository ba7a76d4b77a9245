// A settings directory of a test's own, to give a program as its
// $XDG_CONFIG_HOME (and $XDG_DATA_HOME, so that nothing the program records
// about itself lands in the user's home), with the program's settings file in it read and written
// as the preferences store keeps it: the length of the flattened message,
// then the message. The destructor removes the directory and all in it.
//
// Thread rules: one thread uses an object at a time.
#ifndef VISTREL_TESTS_SETTINGS_DIRECTORY_H
#define VISTREL_TESTS_SETTINGS_DIRECTORY_H

#include "Rect.h"
#include "SupportDefs.h"

#include <string>

class SettingsDirectory {
public:
	SettingsDirectory();
	~SettingsDirectory();

	// Empty when the directory could not be made.
	const std::string& Path() const { return fPath; }
	// Writes the settings file with one entry under the main window's
	// title, "Vistrel".
	bool WriteEntry(type_code type, const void* data, ssize_t size);
	// The window frame saved in the settings file: an entry "Vistrel" of
	// type 'RECT' and 16 bytes.
	bool SavedFrame(BRect* frame) const;

	SettingsDirectory(const SettingsDirectory&) = delete;
	SettingsDirectory& operator=(const SettingsDirectory&) = delete;

private:
	std::string fPath;
};

#endif
