// The mapping between POSIX errno values and platform status codes.
#include "Errors.h"

#include <errno.h>
#include <string.h>

namespace {

// Translates errno values to status codes and back, and gives a text for a status. One table of
// pairs serves both translations and a second holds the texts; an errno without a pair is carried
// as an offset from B_POSIX_ERROR_BASE. For a status without a text, the lookup uses both
// translations to recover the errno behind it and asks the C library. The tables are constant, so
// the functions share no state that changes.
struct ErrnoName {
	int error;
	int32_t status;
};

// errno values with a platform name of their own. Every other errno maps to
// B_POSIX_ERROR_BASE + errno: still negative and distinct.
constexpr ErrnoName kNamed[] = {
	{ENOMEM, B_NO_MEMORY},
	{EIO, B_IO_ERROR},
	{EACCES, B_PERMISSION_DENIED},
	{EPERM, B_NOT_ALLOWED},
	{EINVAL, B_BAD_VALUE},
	{ETIMEDOUT, B_TIMED_OUT},
	{EINTR, B_INTERRUPTED},
	{EAGAIN, B_WOULD_BLOCK},
	{EBUSY, B_BUSY},
	{ECANCELED, B_CANCELED},
	{ENOENT, B_ENTRY_NOT_FOUND},
	{ENOTDIR, B_NOT_A_DIRECTORY},
	{EEXIST, B_FILE_EXISTS},
	{ENAMETOOLONG, B_NAME_TOO_LONG},
	{ENOTEMPTY, B_DIRECTORY_NOT_EMPTY},
	{ENOSPC, B_DEVICE_FULL},
	{EROFS, B_READ_ONLY_DEVICE},
	{EISDIR, B_IS_A_DIRECTORY},
	{EMFILE, B_NO_MORE_FDS},
	{EXDEV, B_CROSS_DEVICE_LINK},
	{ELOOP, B_LINK_LIMIT},
	{EPIPE, B_BUSTED_PIPE},
	{EBADF, B_FILE_ERROR},
	{ENOSYS, B_UNSUPPORTED},
	{EFAULT, B_BAD_ADDRESS},
	{EFBIG, B_FILE_TOO_LARGE},
};

struct StatusText {
	int32_t status;
	// Points to a string literal, so a caller may keep the pointer and must not free it.
	const char* text;
};

constexpr StatusText kTexts[] = {
	{B_OK, "No error"},
	{B_ERROR, "General error"},
	{B_NO_MEMORY, "Out of memory"},
	{B_IO_ERROR, "I/O error"},
	{B_PERMISSION_DENIED, "Permission denied"},
	{B_BAD_INDEX, "Index out of range"},
	{B_BAD_TYPE, "Bad type"},
	{B_BAD_VALUE, "Invalid argument"},
	{B_MISMATCHED_VALUES, "Mismatched values"},
	{B_NAME_NOT_FOUND, "Name not found"},
	{B_NAME_IN_USE, "Name in use"},
	{B_TIMED_OUT, "Operation timed out"},
	{B_INTERRUPTED, "Interrupted"},
	{B_WOULD_BLOCK, "Operation would block"},
	{B_CANCELED, "Operation canceled"},
	{B_NO_INIT, "Not initialized"},
	{B_BUSY, "Device or resource busy"},
	{B_NOT_ALLOWED, "Operation not allowed"},
	{B_BAD_DATA, "Bad data"},
	{B_DONT_DO_THAT, "Operation not allowed on itself"},
	{B_UNSUPPORTED, "Not supported"},
	{B_BAD_SEM_ID, "Bad semaphore ID"},
	{B_NO_MORE_SEMS, "No more semaphores"},
	{B_BAD_THREAD_ID, "Bad thread ID"},
	{B_NO_MORE_THREADS, "No more threads"},
	{B_BAD_THREAD_STATE, "Thread is in the wrong state"},
	{B_BAD_TEAM_ID, "Bad team ID"},
	{B_BAD_IMAGE_ID, "Bad image ID"},
	{B_BAD_ADDRESS, "Bad address"},
	{B_NOT_AN_EXECUTABLE, "Not an executable"},
	{B_MISSING_LIBRARY, "Missing library"},
	{B_MISSING_SYMBOL, "Symbol not found"},
	{B_FILE_ERROR, "Bad file descriptor"},
	{B_ENTRY_NOT_FOUND, "No such file or directory"},
	{B_NOT_A_DIRECTORY, "Not a directory"},
	{B_FILE_EXISTS, "File exists"},
	{B_NAME_TOO_LONG, "Name too long"},
	{B_IS_A_DIRECTORY, "Is a directory"},
	{B_DIRECTORY_NOT_EMPTY, "Directory not empty"},
	{B_DEVICE_FULL, "No space left on device"},
	{B_READ_ONLY_DEVICE, "Read-only file system"},
	{B_LINK_LIMIT, "Too many symbolic links"},
	{B_NO_MORE_FDS, "Too many open files"},
	{B_CROSS_DEVICE_LINK, "Cross-device link"},
	{B_BUSTED_PIPE, "Broken pipe"},
	{B_UNSUPPORTED_OPERATION, "Operation not supported"},
	{B_PARTITION_TOO_SMALL, "Partition too small"},
	{B_FILE_TOO_LARGE, "File too large"},
	{B_BAD_REPLY, "Bad reply"},
	{B_DUPLICATE_REPLY, "Duplicate reply"},
	{B_MESSAGE_TO_SELF, "Message sent to itself"},
	{B_BAD_HANDLER, "Bad handler"},
	{B_ALREADY_RUNNING, "Already running"},
	{B_LAUNCH_FAILED, "Launch failed"},
	// The preferences store's own codes (libprefs.h), which its users show
	// through this table like any other status.
	{(int32_t)0xa0b00000, "No such application, set or entry"},
	{(int32_t)0xa0b00001, "Settings path too long"},
	{(int32_t)0xa0b00002, "Preferences store not initialized"},
	{(int32_t)0xa0b00005, "Settings in use by another holder"},
};

} // namespace

extern "C" int32_t
status_from_errno(int error)
{
	if (error == 0)
		return B_OK;
	// The sign tells the two kinds apart, so a caller may pass a result that is either an errno or
	// a status.
	if (error < 0)
		return error; // already a status
	for (const ErrnoName& named : kNamed) {
		if (named.error == error)
			return named.status;
	}
	// ERANGE has no pair above: with its Linux value 34 it becomes B_POSIX_ERROR_BASE + 34, which
	// errno_from_status turns back into 34.
	return B_POSIX_ERROR_BASE + error;
}

extern "C" int
errno_from_status(int32_t status)
{
	if (status >= 0)
		return 0;
	for (const ErrnoName& named : kNamed) {
		if (named.status == status)
			return named.error;
	}
	// Undoes the offset. The base itself is left out, since it would give 0 and read as success.
	if (status > B_POSIX_ERROR_BASE && status < B_POSIX_ERROR_BASE + 0x1000)
		return status - B_POSIX_ERROR_BASE;
	// A failure must not come out as 0, so a status without an errno becomes EIO. This loses the
	// status: the way back gives B_IO_ERROR.
	return EIO;
}

extern "C" const char*
strerror_status(int32_t status)
{
	for (const StatusText& entry : kTexts) {
		if (entry.status == status)
			return entry.text;
	}
	// A POSIX error without a name of ours: the C library's own text, which
	// is a constant string and safe from any thread.
	int error = errno_from_status(status);
	// The round trip must give the same status. A code that became EIO only for want of a match
	// comes back as B_IO_ERROR, and a positive one as B_OK, so neither gets a text that is not its
	// own. strerrordesc_np returns NULL for a number it does not know.
	if (status_from_errno(error) == status && strerrordesc_np(error) != nullptr)
		return strerrordesc_np(error);
	return "Unknown error";
}
