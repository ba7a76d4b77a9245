#include "StoreProblem.h"

#include "EscapedText.h"

#include <libprefs.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StoreProblem {

// Why the file at path cannot be used, found by looking at it: the error
// that lstat or access gives, or that it is a directory.
static std::string
Examine(const std::string& path)
{
	// Escaped before the probes, so that nothing runs between a failing call and the reading of
	// errno.
	std::string shown = EscapedText::Escape(path);
	struct stat info;
	if (lstat(path.c_str(), &info) != 0)
		return Describe(status_from_errno(errno), path);
	if (S_ISDIR(info.st_mode))
		return shown + " is a directory, not a set file";
	// Unlike lstat, access follows links: a link whose target is gone passes the first test and
	// fails here. Both permissions are asked for, so a file that can only be read fails too.
	if (access(path.c_str(), R_OK | W_OK) != 0)
		return Describe(status_from_errno(errno), path);
	return shown + " cannot be read or written";
}

// What an external add-on's status says. Its records are its own: it may
// keep no files, and a status it gives need not mean what the store's own
// code means by it, so nothing is said of files, paths or damage.
static std::string
FromAddOn(status_t status)
{
	std::string problem = "the external preferences add-on that serves the store ";
	if (status == B_UNSUPPORTED)
		return problem + "does not offer what prefsctl needs";
	return problem + "gives: " + strerror_status(status);
}

std::string
Describe(status_t status, const std::string& path)
{
	if (path.empty())
		return FromAddOn(status);
	std::string shown = EscapedText::Escape(path);
	if (status == status_from_errno(EFBIG))
		return shown + " would grow past the largest file allowed";
	switch (status) {
		case B_BAD_DATA:
			return "the set file " + shown + " is damaged";
		case B_PERMISSION_DENIED:
		case B_NOT_ALLOWED:
			return "permission denied: " + shown;
		case B_DEVICE_FULL:
			return "no space left on the disk for " + shown;
		case B_READ_ONLY_DEVICE:
			return shown + " is on a read-only file system";
		case B_IS_A_DIRECTORY:
			return shown + " is a directory, not a set file";
		case B_NOT_A_DIRECTORY:
			return "a part of " + shown + " is a file, not a directory";
		case B_ENTRY_NOT_FOUND:
			return shown + " does not exist";
		case B_NAME_TOO_LONG:
			return "a name in " + shown + " is too long";
		case PREF_PATH_TOO_LONG:
			return "the path " + shown + " would be longer than 1023 bytes";
		case B_LINK_LIMIT:
			return "too many symbolic links in " + shown;
		case B_NO_MORE_FDS:
			return "too many open files";
		case B_NO_MEMORY:
			return "out of memory";
		case B_IO_ERROR:
			return "input/output error on " + shown;
		case B_BUSY:
			return shown + " is busy";
		case PREF_IN_USE:
			return "the set is in use";
		case PREF_NOT_INITIALIZED:
			return "the store is not open";
		case PREF_NOT_FOUND:
			return shown + " is not there";
		case B_ERROR:
			return Examine(path);
		default:
			return std::string(strerror_status(status)) + " (" + shown + ")";
	}
}

}
