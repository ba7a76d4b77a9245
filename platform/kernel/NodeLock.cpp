// The node lock, on flock(). A flock() lock belongs to an open file
// description: a second open() of the same file, in this process or another,
// is refused it, and it goes when the last descriptor of the description is
// closed. fcntl() record locks would not do: they belong to the process, so
// a second descriptor of the same process would get the lock too, and
// closing any descriptor of the file would drop it.
#include "OS.h"

#include <errno.h>
#include <sys/file.h>

namespace {

status_t
Flock(int fd, int operation)
{
	int result;
	do {
		result = flock(fd, operation);
	} while (result != 0 && errno == EINTR);
	if (result == 0)
		return B_OK;
	if (errno == EWOULDBLOCK)
		return B_BUSY;
	return status_from_errno(errno);
}

} // namespace

extern "C" status_t
_klock_node_(int fd)
{
	return Flock(fd, LOCK_EX | LOCK_NB);
}

extern "C" status_t
_kunlock_node_(int fd)
{
	return Flock(fd, LOCK_UN);
}
