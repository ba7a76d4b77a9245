// Well-known directories.
//
// B_USER_SETTINGS_DIRECTORY (and B_USER_CONFIG_DIRECTORY, which is the same
// place here) is $XDG_CONFIG_HOME, or ~/.config when that is unset or not
// absolute. B_COMMON_SETTINGS_DIRECTORY is the first absolute element of
// $XDG_CONFIG_DIRS, or /etc/xdg. B_USER_DATA_DIRECTORY is $XDG_DATA_HOME, or
// ~/.local/share. B_USER_DIRECTORY is the home directory. The home directory
// is $HOME when that is absolute, else the one of the user's password entry.
// The environment is read at every call.
#ifndef VISTREL_FIND_DIRECTORY_H
#define VISTREL_FIND_DIRECTORY_H

#include "SupportDefs.h"

class BPath;
class BVolume;

typedef enum {
	B_COMMON_SETTINGS_DIRECTORY = 2010,
	B_USER_DIRECTORY = 3000,
	B_USER_CONFIG_DIRECTORY = 3001,
	B_USER_SETTINGS_DIRECTORY = 3006,
	B_USER_DATA_DIRECTORY = 3012,
} directory_which;

// Puts the directory's path into path; with create, missing directories on
// the way are made (mode 0777 less the umask). B_BAD_VALUE for an unknown
// directory or a NULL path; B_NOT_A_DIRECTORY when something on the way is
// not a directory; else the status of the failed call. The volume is not
// used.
VISTREL_EXPORT status_t find_directory(directory_which which, BPath* path, bool create = false,
	BVolume* volume = nullptr);

#endif
