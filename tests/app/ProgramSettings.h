// The program's own settings in a test's temporary home: the set
// "settings" of the application x-vnd.quarnel-Vistrel, whose entry
// "Vistrel" (type 'RECT', 16 bytes) holds the main window's frame.
#ifndef VISTREL_TESTS_PROGRAM_SETTINGS_H
#define VISTREL_TESTS_PROGRAM_SETTINGS_H

#include "Rect.h"
#include "SupportDefs.h"

#include <string>

class TemporaryHome;

constexpr const char* kProgramApp = "x-vnd.quarnel-Vistrel";
constexpr const char* kProgramSet = "settings";

// Writes the settings file with one entry under the main window's title,
// of the type and bytes given.
bool WriteFrameEntry(const TemporaryHome& home, type_code type, const void* data, ssize_t size);
// The window frame saved in the settings file; false when there is none of
// the right type and size.
bool SavedFrame(const TemporaryHome& home, BRect* frame);

#endif
