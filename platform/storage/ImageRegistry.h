// The registry of application images: which shared object holds the code
// of the application with a given signature, so that a host can load the
// image that an archive's "add_on" names.
//
// An entry is a small file, <registry>/<name>, holding the image's absolute
// path and a line feed. The user's registry is
// $XDG_DATA_HOME/vistrel/images (B_USER_DATA_DIRECTORY); entries installed
// with a program lie in the same layout below each directory of
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share), and the user's own
// entry wins over those.
//
// The name is made from the signature alone and can only name a file
// directly inside the registry: the signature in lower case (signatures are
// MIME types, which compare without regard to case) with every byte other
// than a letter, a digit, '-', '_', '+' or '.' written as %XX, and a leading
// '.' written so too. So a '/' never reaches the file system and no name is
// "." or "..".
//
// An entry is believed only when it is a regular file (never a link, and a
// FIFO or a device is never waited on) owned by the user or root that
// neither group nor others may write to, holding one absolute path; and
// the image it names, all links resolved, must be a regular file under the
// same rules, in a directory under them too (the rules of ssh's
// StrictModes). Anything else is passed over with a reason, and the next
// registry is tried: the user's, then the installed ones in order.
//
// Thread rules: none of its own; every call reads or writes the files anew.
// An entry is written to a new file that is then renamed into place, so a
// reader in another process sees the old entry or the new one, never a part.
#ifndef VISTREL_IMAGE_REGISTRY_H
#define VISTREL_IMAGE_REGISTRY_H

#include "SupportDefs.h"

#include <string>
#include <vector>

class VISTREL_EXPORT ImageRegistry {
public:
	// Records imagePath (an absolute path of a regular file) as the image of
	// the signature in the user's registry, making its directories. Writes
	// nothing when the entry says so already. B_BAD_VALUE for a signature
	// that names no entry (empty) or a path that is not absolute,
	// B_NAME_TOO_LONG for a signature whose entry name would pass 255 bytes,
	// B_ENTRY_NOT_FOUND or B_BAD_TYPE when the image is missing or not a
	// regular file, else the failed file call's status.
	static status_t Register(const char* signature, const char* imagePath);
	// The same into a registry directory of the caller's choice (an install
	// step's), which is made when missing. An install into a staging root
	// names the stagingRoot: the image is looked for below it, and the
	// entry holds the path without it, where the image will be.
	static status_t RegisterIn(const char* directory, const char* signature, const char* imagePath,
		const char* stagingRoot = nullptr);

	// The image of the signature, as the path to load (links resolved):
	// from the first registry whose entry and image can be believed, the
	// user's first. B_BAD_VALUE or B_NAME_TOO_LONG for a signature as
	// above, B_ENTRY_NOT_FOUND when no registry has an entry; when every
	// entry found was passed over, the status of the first: B_BAD_DATA for
	// an entry that is a link, not a regular file or holds no single
	// absolute path, B_NOT_ALLOWED for an entry or image of an unsafe
	// owner or mode or in an unsafe directory, B_BAD_TYPE for an image that
	// is missing or not a regular file. On failure *reason (may be NULL)
	// gets a line that says what was wrong and where, for a user; *skipped
	// (may be NULL) gets one such line for each entry passed over, also
	// when a later one served.
	static status_t Find(const char* signature, std::string* imagePath,
		std::string* reason = nullptr, std::vector<std::string>* skipped = nullptr);

	// Registers, under the signature, the image that holds the running
	// program's main() when that is a shared library (the program's image);
	// a program whose main() lies in its executable has no image another
	// process could load, and B_UNSUPPORTED is returned without a write.
	// An entry that names the running image already is left as it is, and
	// costs a read of the entry and a look at the image; one that is
	// missing, unsound, stale or names another image is written anew.
	static status_t RegisterRunningProgram(const char* signature);

	// The entry's file name for a signature.
	static status_t EntryName(const char* signature, std::string* name);
	// The user's registry directory, and the installed ones in order.
	static status_t UserDirectory(std::string* directory);
	static std::vector<std::string> InstalledDirectories();

	// Below a data directory.
	static constexpr const char* kSubdirectory = "vistrel/images";
};

#endif
