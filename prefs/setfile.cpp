// Set files: reading the set file format, and writing a set's file so that
// a process killed at any instant, or a write that fails, leaves a whole
// generation to load.
//
// The format: a 4-byte length N in host byte order, then N bytes of the
// flattened message (the head of the file). Bytes after 4 + N are never
// read while the head is sound.
//
// A save writes the new content twice. First it appends a journal record
// past the end of the file: the content (length and message) followed by a
// trailer of 16 bytes, {content length, 0, "PREFJRNL"}, so that the record
// ends at the end of the file. Only then does it write the content at
// offset 0, over the old head, and it cuts the file back to the content
// when the records past it have grown large. (A file too short for a
// length, an empty set, takes content of one page at once as its head,
// which a kill cannot cut; before longer content it gets an empty set's
// head.) A reader takes the head when
// it is sound (its length fits the file and the message unflattens, which
// checks the message's own CRC); when it is not, it looks at the file's
// last 16 bytes, and a trailer there whose content unflattens is the
// newest save, cut short while it wrote the head. So at every instant one
// whole generation is there to read:
//
//   killed while appending  the head is the old content, untouched
//   killed while writing    the record at the end is the new content, whole
//   the head
//   a failed append (disk   the file is cut back to its old size; the head
//   full, size limit)       is the old content
//
// The record is never placed where the new head will be written (it starts
// at the old end of the file, or past the new head when the file grows), and
// nothing but the truncation shortens a file, after the head is written. A
// load that finds only the record sound writes it back as the head when it
// may write the file, so that readers of the plain format find it too.
//
// Thread rules: both functions work on an open transaction that the caller
// holds a count of, under the store lock (or on a record that no other
// thread knows yet), which serialises the transaction's descriptor between
// the threads that re-enter it. The file lock keeps other processes out.
#include "PrefsPrivate.h"

#include <Message.h>

#include <errno.h>
#include <new>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

// Files up to this size are read in one call.
static const off_t kOneRead = 64 * 1024;

// A write of at most one page at offset 0 is done whole or not at all: the
// kernel lets a fatal signal end a write only between two pages.
static const size_t kAtomicWrite = 4096;

// The journal record's trailer, at the very end of the file.
struct _PREFTrailer {
	uint32 fLength;
	uint32 fReserved;
	char fMagic[8];
};
static const char kJournalMagic[8] = {'P', 'R', 'E', 'F', 'J', 'R', 'N', 'L'};
static_assert(sizeof(_PREFTrailer) == PREF_TRAILER_SIZE, "the trailer is 16 bytes");

// Records past the head are cut off once the file is larger than twice the
// content and this much more.
static const off_t kTailSlack = 64 * 1024;

// Reads count bytes at offset, going on after a short read. The number of
// bytes read (fewer at the end of the file), or -1 with errno when a read
// fails.
static ssize_t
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
		if (got == 0)
			break;
		done += got;
	}
	return done;
}

// Writes count bytes at offset: B_OK, or the status of the errno of the
// write that failed (B_DEVICE_FULL, B_FILE_TOO_LARGE, B_IO_ERROR, ...).
static status_t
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
		if (put == 0)
			return B_IO_ERROR;
		done += put;
	}
	return B_OK;
}

// The bytes [offset, offset + count) of the file: from the whole file's
// copy when there is one, else read into *owned. B_BAD_DATA when the file
// ends first.
static status_t
_PREFBytesAt(int fd, const char* whole, off_t offset, size_t count, const char** bytes,
	char** owned)
{
	*owned = NULL;
	if (whole != NULL) {
		*bytes = whole + offset;
		return B_OK;
	}
	*owned = (char*)malloc(count > 0 ? count : 1);
	if (*owned == NULL)
		return B_NO_MEMORY;
	ssize_t got = _PREFReadAt(fd, *owned, count, offset);
	if (got < 0 || (size_t)got < count) {
		status_t status = got < 0 ? status_from_errno(errno) : B_BAD_DATA;
		free(*owned);
		*owned = NULL;
		return status;
	}
	*bytes = *owned;
	return B_OK;
}

// A message from content in the set file format (length, then message):
// B_BAD_DATA when the length does not match or the message does not
// unflatten, B_NO_MEMORY when there is no room for it.
static status_t
_PREFUnflatten(const char* content, size_t size, BMessage** message)
{
	int32 length;
	memcpy(&length, content, sizeof(length));
	if (length < 0 || (size_t)length != size - sizeof(int32))
		return B_BAD_DATA;
	BMessage* fresh = new (std::nothrow) BMessage();
	if (fresh == NULL)
		return B_NO_MEMORY;
	status_t status = fresh->Unflatten(content + sizeof(int32), length);
	if (status != B_OK) {
		delete fresh;
		return status == B_NO_MEMORY ? B_NO_MEMORY : B_BAD_DATA;
	}
	*message = fresh;
	return B_OK;
}

// The content of the journal record that ends the file, when there is a
// sound one: B_OK with the message and the content's place, else
// B_BAD_DATA (or an error of the reads).
static status_t
_PREFReadJournal(int fd, const char* whole, off_t fileSize, BMessage** message,
	off_t* contentOffset, size_t* contentSize)
{
	if (fileSize < (off_t)(sizeof(_PREFTrailer) + sizeof(int32)))
		return B_BAD_DATA;
	const char* bytes;
	char* owned;
	status_t status = _PREFBytesAt(fd, whole, fileSize - sizeof(_PREFTrailer),
		sizeof(_PREFTrailer), &bytes, &owned);
	if (status != B_OK)
		return status;
	_PREFTrailer trailer;
	memcpy(&trailer, bytes, sizeof(trailer));
	free(owned);
	if (memcmp(trailer.fMagic, kJournalMagic, sizeof(kJournalMagic)) != 0
		|| trailer.fLength < sizeof(int32)
		|| (off_t)trailer.fLength > fileSize - (off_t)sizeof(_PREFTrailer))
		return B_BAD_DATA;

	*contentSize = trailer.fLength;
	*contentOffset = fileSize - sizeof(_PREFTrailer) - trailer.fLength;
	status = _PREFBytesAt(fd, whole, *contentOffset, *contentSize, &bytes, &owned);
	if (status == B_OK)
		status = _PREFUnflatten(bytes, *contentSize, message);
	free(owned);
	return status;
}

// Writes the journal's content back as the head, for readers of the plain
// format. Nothing depends on its success: the record stays.
static void
_PREFRestoreHead(int fd, const char* whole, off_t offset, size_t size)
{
	const char* bytes;
	char* owned;
	if (_PREFBytesAt(fd, whole, offset, size, &bytes, &owned) != B_OK)
		return;
	_PREFWriteAt(fd, bytes, size, 0);
	free(owned);
}

status_t
_PREFReadSetFile(_PREFTransaction* transaction, BMessage** message, bool* shortFile)
{
	*message = NULL;
	*shortFile = false;
	int fd = transaction->fFd;
	off_t fileSize = transaction->fSize;
	if (fileSize < (off_t)sizeof(int32)) {
		*shortFile = true;
		*message = new (std::nothrow) BMessage();
		return *message != NULL ? B_OK : B_NO_MEMORY;
	}

	// A small file comes in one read; of a larger one the length first, so
	// that a length larger than the file allocates nothing.
	char* whole = NULL;
	int32 length;
	if (fileSize <= kOneRead) {
		whole = (char*)malloc(fileSize);
		if (whole == NULL)
			return B_NO_MEMORY;
		ssize_t got = _PREFReadAt(fd, whole, fileSize, 0);
		if (got < 0 || got < fileSize) {
			status_t status = got < 0 ? status_from_errno(errno) : B_BAD_DATA;
			free(whole);
			return status;
		}
		memcpy(&length, whole, sizeof(length));
	} else {
		ssize_t got = _PREFReadAt(fd, &length, sizeof(length), 0);
		if (got < 0)
			return status_from_errno(errno);
		if (got < (ssize_t)sizeof(length))
			return B_BAD_DATA;
	}

	status_t status = B_BAD_DATA;
	if (length >= 0 && (off_t)sizeof(int32) + length <= fileSize) {
		const char* head;
		char* owned;
		size_t headSize = sizeof(int32) + length;
		status = _PREFBytesAt(fd, whole, 0, headSize, &head, &owned);
		if (status == B_OK)
			status = _PREFUnflatten(head, headSize, message);
		free(owned);
	}
	if (status == B_BAD_DATA) {
		// A save cut short while it wrote the head left its content whole
		// at the end of the file.
		off_t contentOffset;
		size_t contentSize;
		if (_PREFReadJournal(fd, whole, fileSize, message, &contentOffset, &contentSize) == B_OK) {
			status = B_OK;
			if (transaction->fWritable)
				_PREFRestoreHead(fd, whole, contentOffset, contentSize);
		}
	}
	free(whole);
	return status;
}

// The head of a file that holds an empty set in the plain format: the
// length and an empty message.
static status_t
_PREFWriteEmptyHead(int fd, off_t* fileSize)
{
	BMessage empty;
	char head[sizeof(int32) + 64];
	ssize_t length = empty.FlattenedSize();
	if (length < 0 || (size_t)length > sizeof(head) - sizeof(int32)
		|| empty.Flatten(head + sizeof(int32), length) != B_OK)
		return B_NO_MEMORY;
	int32 header = (int32)length;
	memcpy(head, &header, sizeof(header));
	status_t status = _PREFWriteAt(fd, head, sizeof(int32) + length, 0);
	if (status == B_OK && *fileSize < (off_t)(sizeof(int32) + length))
		*fileSize = sizeof(int32) + length;
	return status;
}

status_t
_PREFWriteSetFile(_PREFTransaction* transaction, char* bytes, size_t size)
{
	if (!transaction->fWritable)
		return transaction->fWriteError;
	int fd = transaction->fFd;
	off_t fileSize = transaction->fSize;
	const size_t recordSize = size + sizeof(_PREFTrailer);

	// A write past the process's file size limit would end the process with
	// SIGXFSZ rather than fail. Under a limit the records are cut off at
	// every save, so that a set may take half of it.
	struct rlimit limit;
	bool limited = getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;

	// A file too short for a length holds an empty set. Content of one page
	// at most is written whole or not at all, even by a process that is
	// killed: it becomes the head at once, without a record. Before a longer
	// record the file gets an empty set's head, so that a record cut short
	// leaves that.
	if (fileSize < (off_t)sizeof(int32) && size <= kAtomicWrite) {
		if (limited && (rlim_t)size > limit.rlim_cur)
			return B_FILE_TOO_LARGE;
		status_t status = _PREFWriteAt(fd, bytes, size, 0);
		if (status == B_OK)
			transaction->fSize = size;
		else if (ftruncate(fd, fileSize) != 0) {
			// Fewer than 4 bytes, or a length without its body: the set
			// loads empty or damaged, never as another set.
		}
		return status;
	}
	if (fileSize < (off_t)sizeof(int32)) {
		status_t status = _PREFWriteEmptyHead(fd, &fileSize);
		if (status != B_OK)
			return status;
	}
	// Past the old end of the file and past the new head.
	off_t recordOffset = fileSize > (off_t)size ? fileSize : (off_t)size;
	off_t recordEnd = recordOffset + recordSize;
	if (limited && (rlim_t)recordEnd > limit.rlim_cur)
		return B_FILE_TOO_LARGE;

	_PREFTrailer trailer = {(uint32)size, 0, {}};
	memcpy(trailer.fMagic, kJournalMagic, sizeof(kJournalMagic));
	memcpy(bytes + size, &trailer, sizeof(trailer));
	status_t status = _PREFWriteAt(fd, bytes, recordSize, recordOffset);
	if (status != B_OK) {
		// What the append wrote goes again; the head is untouched. Should the
		// cut fail, a record cut short is no sound trailer either.
		if (ftruncate(fd, fileSize) != 0) {
		}
		transaction->fSize = fileSize;
		return status;
	}

	// From here the new content loads whatever happens: a head cut short
	// leaves the record to read, so a head that cannot be written still
	// saved the set, and the record then stays.
	bool headWritten = _PREFWriteAt(fd, bytes, size, 0) == B_OK;
	off_t newSize = recordEnd;
	if (headWritten && (limited || recordEnd > 2 * (off_t)size + kTailSlack)
		&& ftruncate(fd, size) == 0)
		newSize = size;
	transaction->fSize = newSize;
	return B_OK;
}
