// Reads, writes and syncs of set files that go on after an interruption and
// after a short count.
#include "PrefsSetFile.h"

#include <errno.h>
#include <unistd.h>

// Moves a range of bytes with positioned calls, each resuming at the count already done, so the
// descriptor's own file offset stays untouched.
ssize_t
_PREFReadAt(int fd, void* buffer, size_t count, off_t offset)
{
	size_t done = 0;
	while (done < count) {
		ssize_t got = pread(fd, (char*)buffer + done, count - done, offset + done);
		if (got < 0) {
			if (errno == EINTR)
				continue;
			return -1;
		}
		// End of file: 28 bytes asked of a 10-byte file at offset 0 give 10.
		if (got == 0)
			break;
		done += got;
	}
	return done;
}

status_t
_PREFWriteAt(int fd, const void* buffer, size_t count, off_t offset)
{
	size_t done = 0;
	while (done < count) {
		ssize_t put = pwrite(fd, (const char*)buffer + done, count - done, offset + done);
		if (put < 0) {
			if (errno == EINTR)
				continue;
			return status_from_errno(errno);
		}
		// No progress and no errno to report; trying again could loop forever.
		if (put == 0)
			return B_IO_ERROR;
		done += put;
	}
	return B_OK;
}

status_t
_PREFSyncData(int fd)
{
	int result;
	do {
		// Only an interrupted sync is repeated.
		result = fdatasync(fd);
	} while (result != 0 && errno == EINTR);
	return result == 0 ? B_OK : status_from_errno(errno);
}
