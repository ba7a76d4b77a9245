// Settings sets: loading, re-reading, saving, disposing of and removing the
// files of an application's sets.
//
// The set file holds a 4-byte length N in host order, then N bytes of the
// flattened message; bytes after 4 + N are left from an earlier, longer save
// and never read. A file shorter than 4 bytes holds an empty set.
//
// Thread rules: set records, their counts and messages belong to the store
// lock. Load, save and reload take it first and then the set's file lock;
// dispose and remove take the file lock first (transaction.cpp explains why
// that cannot deadlock).
#include "PrefsPrivate.h"

#include <Message.h>

#include <errno.h>
#include <new>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Reads count bytes at offset, going on after a short read. The number of
// bytes read (fewer at the end of the file), or -1 when a read fails.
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

// Writes count bytes at offset in one call, and the rest of a short write
// after it. The number of bytes written (fewer when the file takes no more),
// or -1 when a write fails.
static ssize_t _PREFWriteAt(int fd, const void* buffer, size_t count, off_t offset)
{
	size_t done = 0;
	while (done < count) {
		ssize_t put = pwrite(fd, (const char*)buffer + done, count - done, offset + done);
		if (put < 0) {
			if (errno == EINTR)
				continue;
			return -1;
		}
		if (put == 0)
			break;
		done += put;
	}
	return done;
}

// Whether the file holds the whole body that its length announces. A body
// that cannot be there is not allocated, however large the length claims.
static bool _PREFBodyFits(int fd, int32 length)
{
	struct stat info;
	if (fstat(fd, &info) != 0)
		return true;
	return (off_t)4 + length <= info.st_size;
}

// A set name with a ".." component would name a file outside the
// application's directory.
static bool _PREFLeavesTree(const char* name)
{
	for (const char* component = name;;) {
		const char* slash = strchr(component, '/');
		size_t length = slash != NULL ? (size_t)(slash - component) : strlen(component);
		if (length == 2 && component[0] == '.' && component[1] == '.')
			return true;
		if (slash == NULL)
			return false;
		component = slash + 1;
	}
}

// Fills a new set's message from its file, inside its transaction.
static status_t _PREFReadNewSet(_PREFSet* set)
{
	int fd = set->fTransaction->fFd;
	int32 length = 0;
	ssize_t got = _PREFReadAt(fd, &length, sizeof(length), 0);
	if (got < 0)
		return (status_t)got;

	set->fMessage = new (std::nothrow) BMessage();
	if (set->fMessage == NULL)
		return B_NO_MEMORY;
	if (got < (ssize_t)sizeof(length))
		return B_OK;
	if (length < 0)
		return B_NO_MEMORY;
	if (!_PREFBodyFits(fd, length))
		return B_OK;

	char* body = (char*)malloc(length > 0 ? length : 1);
	if (body == NULL)
		return B_NO_MEMORY;
	status_t status = B_OK;
	got = _PREFReadAt(fd, body, length, sizeof(length));
	if (got < 0)
		status = B_NO_MEMORY;
	else if (got == length && set->fMessage->Unflatten(body, length) != B_OK)
		status = B_NO_MEMORY;
	free(body);
	return status;
}

// Refills a loaded set's message from its file, inside its transaction. The
// message keeps its entries unless the whole body was read and unflattened.
static status_t _PREFRereadSet(_PREFSet* set)
{
	int fd = set->fTransaction->fFd;
	int32 length = 0;
	ssize_t got = _PREFReadAt(fd, &length, sizeof(length), 0);
	if (got < 0)
		return (status_t)got;
	if (got < (ssize_t)sizeof(length))
		return B_ERROR;
	if (length < 0)
		return B_NO_MEMORY;
	if (!_PREFBodyFits(fd, length))
		return B_IO_ERROR;

	char* body = (char*)malloc(length > 0 ? length : 1);
	if (body == NULL)
		return B_NO_MEMORY;
	status_t status;
	got = _PREFReadAt(fd, body, length, sizeof(length));
	if (got < 0) {
		status = (status_t)got;
	} else if (got < length) {
		status = B_IO_ERROR;
	} else {
		BMessage fresh;
		status = fresh.Unflatten(body, length);
		if (status == B_OK)
			*set->fMessage = fresh;
	}
	free(body);
	return status;
}

// Writes the set's message to its file, inside its transaction. The length
// and the body go out in one buffer and one write, so that a process killed
// during the save leaves either the old bytes or the new ones at the head of
// the file, never a new length in front of an old body.
// FIXME: that holds for files of up to one page (4096 bytes). Linux may end
// a longer write to a regular file between two pages when the process gets
// a fatal signal, and then the head of the file is new and the rest old.
// Only writing a new file and renaming it over the old one would close that
// gap, at the price of the file's identity (its lock, links, ownership).
static status_t _PREFWriteSet(_PREFSet* set)
{
	ssize_t length = set->fMessage->FlattenedSize();
	if (length < 0 || length > INT32_MAX - (ssize_t)sizeof(int32))
		return B_NO_MEMORY;
	size_t total = sizeof(int32) + length;
	char* buffer = (char*)malloc(total);
	if (buffer == NULL)
		return B_NO_MEMORY;

	int32 header = (int32)length;
	memcpy(buffer, &header, sizeof(header));
	status_t status = B_OK;
	if (set->fMessage->Flatten(buffer + sizeof(header), length) != B_OK) {
		status = B_NO_MEMORY;
	} else {
		ssize_t written = _PREFWriteAt(set->fTransaction->fFd, buffer, total, 0);
		if (written < 0)
			status = (status_t)written;
		else if ((size_t)written < total)
			status = B_IO_ERROR;
	}
	free(buffer);
	return status;
}

status_t PREFLoadSet(_PREFHandle* handle, const char* name, bool user, _PREFSet** out)
{
	PREF_FORWARD(PREFLoadSet, handle, name, user, out);
	if (out == NULL)
		return B_BAD_VALUE;
	*out = NULL;
	if (handle == NULL || name == NULL || _PREFLeavesTree(name))
		return B_BAD_VALUE;

	char path[B_PATH_NAME_LENGTH];
	status_t status = _PREFMakePath(handle, name, user, path, sizeof(path));
	if (status < B_OK)
		return status;

	if (acquire_sem(_PREFStoreSem()) != B_OK)
		return PREF_NOT_INITIALIZED;

	for (_PREFSet* set = handle->fSets; set != NULL; set = set->fNext) {
		if (strcmp(set->fPath, path) == 0) {
			set->fRefCount++;
			*out = set;
			release_sem(_PREFStoreSem());
			return B_OK;
		}
	}

	_PREFSet* set = (_PREFSet*)calloc(1, sizeof(_PREFSet));
	if (set != NULL)
		set->fPath = strdup(path);
	if (set == NULL || set->fPath == NULL) {
		free(set);
		release_sem(_PREFStoreSem());
		return B_NO_MEMORY;
	}
	set->fHandle = handle;
	set->fRefCount = 1;

	status = _PREFBeginTransaction(set, &set->fTransaction);
	if (status == B_OK) {
		status = _PREFReadNewSet(set);
		_PREFEndTransaction(set->fTransaction);
	}
	if (status == B_OK) {
		set->fNext = handle->fSets;
		handle->fSets = set;
		*out = set;
	}
	release_sem(_PREFStoreSem());

	if (status != B_OK) {
		free(set->fPath);
		delete set->fMessage;
		free(set);
	}
	return status;
}

// Runs work on a loaded set's file under the store lock, inside the set's
// own transaction: the one open on the set, or a new one.
static status_t _PREFWithFile(_PREFSet* set, status_t (*work)(_PREFSet*))
{
	if (acquire_sem(_PREFStoreSem()) != B_OK)
		return PREF_NOT_INITIALIZED;
	status_t status = _PREFBeginTransaction(set, &set->fTransaction);
	if (status == B_OK) {
		status = work(set);
		_PREFEndTransaction(set->fTransaction);
	}
	release_sem(_PREFStoreSem());
	return status;
}

status_t PREFReloadSet(_PREFSet* set)
{
	PREF_FORWARD(PREFReloadSet, set);
	return _PREFWithFile(set, _PREFRereadSet);
}

status_t PREFSaveSet(_PREFSet* set)
{
	PREF_FORWARD(PREFSaveSet, set);
	return _PREFWithFile(set, _PREFWriteSet);
}

status_t PREFDisposeSet(_PREFSet** variable)
{
	PREF_FORWARD(PREFDisposeSet, variable);
	if (variable == NULL || *variable == NULL)
		return B_BAD_VALUE;
	_PREFSet* set = *variable;

	// Waiting for the file lock first means waiting until no other process
	// is inside a transaction on the file.
	_PREFTransaction* transaction = NULL;
	status_t status = _PREFBeginAndLockStore(set, &transaction);
	if (status != B_OK)
		return status;

	_PREFEndTransaction(transaction);
	if (set->fRefCount-- > 1) {
		release_sem(_PREFStoreSem());
		return B_OK;
	}
	_PREFDetachSet(set);
	*variable = NULL;
	release_sem(_PREFStoreSem());
	_PREFFreeSet(set);
	return B_OK;
}

status_t PREFRemoveSet(_PREFSet* set)
{
	PREF_FORWARD(PREFRemoveSet, set);
	if (set == NULL)
		return B_BAD_VALUE;

	_PREFTransaction* transaction = NULL;
	status_t status = _PREFBeginAndLockStore(set, &transaction);
	if (status != B_OK)
		return status;

	if (set->fRefCount > 1) {
		release_sem(_PREFStoreSem());
		_PREFEndTransaction(transaction);
		return PREF_IN_USE;
	}

	// The file goes while this process still holds its lock, so that no
	// other process can write it between the unlock and the unlink and
	// lose that write with it; a process that waited for the lock finds the
	// name gone and starts a new file.
	if (unlink(set->fPath) != 0)
		status = status_from_errno(errno);

	_PREFEndTransaction(transaction);
	_PREFDetachSet(set);
	release_sem(_PREFStoreSem());
	_PREFFreeSet(set);
	return status;
}
