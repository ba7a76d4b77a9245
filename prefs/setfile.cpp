// Set files: reading the set file format, and replacing a set's file with
// a new one without ever leaving a half-written file at the set's path.
//
// The format: a 4-byte length N in host byte order, then N bytes of the
// flattened message. Bytes after 4 + N, left by writers that saved in
// place, are never read; this store writes no such bytes.
//
// Thread rules: both functions work on an open transaction that the caller
// holds a count of. Reading a set's file and replacing it happen under the
// store lock (or on a record that no other thread knows yet), which
// serialises the transaction's descriptor between the threads that
// re-enter it. See transaction.cpp for the method and the hand-over of the
// file lock.
#include "PrefsPrivate.h"

#include <Message.h>

#include <errno.h>
#include <fcntl.h>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Files up to this size are read in one call.
static const off_t kOneRead = 64 * 1024;

// Reads count bytes at offset, going on after a short read. The number of
// bytes read (fewer at the end of the file), or -1 with errno when a read
// fails.
static ssize_t _PREFReadAt(int fd, void* buffer, size_t count, off_t offset)
{
	size_t done = 0;
	while (done < count) {
		ssize_t got = pread(fd, (char*)buffer + done, count - done, offset + done);
		if (got < 0) {
			if (errno == EINTR)
				continue;
			return -1;
		}
		if (got == 0)
			break;
		done += got;
	}
	return done;
}

// Writes count bytes at offset: B_OK, or the status of the errno of the
// write that failed (B_DEVICE_FULL, B_FILE_TOO_LARGE, B_IO_ERROR, ...).
static status_t _PREFWriteAt(int fd, const void* buffer, size_t count, off_t offset)
{
	size_t done = 0;
	while (done < count) {
		ssize_t put = pwrite(fd, (const char*)buffer + done, count - done, offset + done);
		if (put < 0) {
			if (errno == EINTR)
				continue;
			return status_from_errno(errno);
		}
		if (put == 0)
			return B_IO_ERROR;
		done += put;
	}
	return B_OK;
}

// A message from a body that the file holds whole: B_BAD_DATA when it does
// not unflatten, B_NO_MEMORY when there is no room for it.
static status_t _PREFUnflatten(const char* body, int32 length, BMessage** message)
{
	BMessage* fresh = new (std::nothrow) BMessage();
	if (fresh == NULL)
		return B_NO_MEMORY;
	status_t status = fresh->Unflatten(body, length);
	if (status != B_OK) {
		delete fresh;
		return status == B_NO_MEMORY ? B_NO_MEMORY : B_BAD_DATA;
	}
	*message = fresh;
	return B_OK;
}

status_t _PREFReadSetFile(_PREFTransaction* transaction, BMessage** message, bool* shortFile)
{
	*message = NULL;
	*shortFile = false;
	int fd = transaction->fFd;
	off_t fileSize = transaction->fSize;

	// A small file comes in one read; of a larger one the length first, so
	// that a length larger than the file allocates nothing.
	bool whole = fileSize <= kOneRead;
	size_t first = whole ? (size_t)fileSize : sizeof(int32);
	char* buffer = (char*)malloc(first > 0 ? first : 1);
	if (buffer == NULL)
		return B_NO_MEMORY;
	ssize_t got = _PREFReadAt(fd, buffer, first, 0);
	if (got < 0) {
		status_t status = status_from_errno(errno);
		free(buffer);
		return status;
	}
	if (got < (ssize_t)sizeof(int32)) {
		free(buffer);
		*shortFile = true;
		*message = new (std::nothrow) BMessage();
		return *message != NULL ? B_OK : B_NO_MEMORY;
	}

	int32 length;
	memcpy(&length, buffer, sizeof(length));
	status_t status;
	if (length < 0) {
		status = B_BAD_DATA;
	} else if ((size_t)got - sizeof(int32) >= (size_t)length) {
		status = _PREFUnflatten(buffer + sizeof(int32), length, message);
	} else if (whole || (off_t)sizeof(int32) + length > fileSize) {
		// The body is shorter than its length says.
		status = B_BAD_DATA;
	} else {
		char* body = (char*)malloc(length > 0 ? length : 1);
		if (body == NULL) {
			status = B_NO_MEMORY;
		} else {
			got = _PREFReadAt(fd, body, length, sizeof(int32));
			if (got < 0)
				status = status_from_errno(errno);
			else if (got < length)
				status = B_BAD_DATA;
			else
				status = _PREFUnflatten(body, length, message);
			free(body);
		}
	}
	free(buffer);
	return status;
}

// The temporary file of a save: PREF_SAVE_PREFIX and the locked file's
// node number, in the directory of the file that the save replaces.
static char* _PREFSavePath(const char* target, ino_t node)
{
	const char* slash = strrchr(target, '/');
	size_t directory = slash != NULL ? (size_t)(slash - target) + 1 : 0;
	size_t size = directory + sizeof(PREF_SAVE_PREFIX) + 24;
	char* path = (char*)malloc(size);
	if (path != NULL) {
		snprintf(path, size, "%.*s%s%llu", (int)directory, target, PREF_SAVE_PREFIX,
			(unsigned long long)node);
	}
	return path;
}

// Creates the save's file, for reading too (it becomes the transaction's
// file), and readable by its owner alone until it is given the set file's
// mode. A file of that name is left by a save that was cut short (the name
// belongs to the holder of this file's lock alone): it is removed and made
// afresh. The name is never followed as a link.
static int _PREFCreateSaveFile(const char* path)
{
	const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
	for (bool removed = false;;) {
		int fd = open(path, flags, 0600);
		if (fd >= 0)
			return fd;
		if (errno == EINTR)
			continue;
		if (errno != EEXIST || removed)
			return -1;
		if (unlink(path) != 0 && errno != ENOENT)
			return -1;
		removed = true;
	}
}

status_t _PREFWriteSetFile(_PREFTransaction* transaction, const char* bytes, size_t size)
{
	if (!transaction->fWritable)
		return transaction->fWriteError;

	// A write past the process's file size limit would end the process with
	// SIGXFSZ rather than fail.
	struct rlimit limit;
	if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
		&& size > limit.rlim_cur) {
		return B_FILE_TOO_LARGE;
	}
	if (!transaction->fKnown) {
		// The file that an earlier save of this transaction made.
		struct stat info;
		if (fstat(transaction->fFd, &info) != 0)
			return status_from_errno(errno);
		transaction->fDevice = info.st_dev;
		transaction->fNode = info.st_ino;
		transaction->fKnown = true;
	}

	const char* target = transaction->fTarget != NULL
		? transaction->fTarget : transaction->fSet->fPath;
	char* savePath = _PREFSavePath(target, transaction->fNode);
	if (savePath == NULL)
		return B_NO_MEMORY;
	int fd = _PREFCreateSaveFile(savePath);
	if (fd < 0) {
		status_t status = status_from_errno(errno);
		free(savePath);
		return status;
	}

	// Locked before the rename, so that a peer that opens the path after it
	// finds the file held until this transaction ends.
	status_t status = flock(fd, LOCK_EX | LOCK_NB) == 0 ? B_OK : status_from_errno(errno);
	if (status == B_OK)
		status = _PREFWriteAt(fd, bytes, size, 0);
	if (status == B_OK && fchmod(fd, transaction->fMode & 07777) != 0)
		status = status_from_errno(errno);
	if (status == B_OK && transaction->fOwner != geteuid()) {
		// Another user's file (root saving it) stays theirs; a user who may
		// not give a file away makes it their own.
		if (fchown(fd, transaction->fOwner, transaction->fGroup) != 0) {
			// Nothing to undo: the file is ours, with the old mode.
		}
	}
	if (status == B_OK && rename(savePath, target) != 0)
		status = status_from_errno(errno);
	if (status != B_OK) {
		unlink(savePath);
		close(fd);
		free(savePath);
		return status;
	}
	free(savePath);

	// The hand-over: the new file's descriptor and lock are the
	// transaction's from now on; closing the old one lets the peers that
	// wait for it in, to find it replaced.
	int old = transaction->fFd;
	transaction->fFd = fd;
	transaction->fKnown = false;
	transaction->fSize = size;
	close(old);
	return B_OK;
}

void _PREFRemoveSaveFile(_PREFTransaction* transaction)
{
	if (!transaction->fKnown)
		return;
	const char* target = transaction->fTarget != NULL
		? transaction->fTarget : transaction->fSet->fPath;
	char* savePath = _PREFSavePath(target, transaction->fNode);
	if (savePath != NULL)
		unlink(savePath);
	free(savePath);
}
