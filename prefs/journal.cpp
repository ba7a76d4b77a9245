// The records and the directory of a set file: their bytes, their checks,
// and the pages that a record carries (setfile.cpp tells what they are
// for).
//
// A record carries only the pages of the head that its save changes: a
// head cut short while it was written holds, page by page, either what it
// held before or the new content, so the pages that the save does not
// change are right whichever it holds, and the record's pages make up the
// rest. The target's own checksum (the message's CRC, in its identity)
// tells whether what they make is whole.
#include "PrefsSetFile.h"

#include <new>
#include <stdlib.h>
#include <string.h>

static const char kSlotMagic[8] = {'P', 'R', 'E', 'F', 'S', 'L', 'O', 'T'};
static const char kRecordMagic[8] = {'P', 'R', 'E', 'F', 'R', 'C', 'R', 'D'};
static const uint32 kFormatVersion = 1;

// The flattened message's header, as BMessage::Flatten() documents it.
static const uint32 kMessageMagic = 0x47534D56;
static const uint32 kMessageVersion = 1;
static const size_t kMessageHeaderSize = 24;

static_assert(sizeof(_PREFSlot) == 64, "a slot is 64 bytes");
static_assert(sizeof(_PREFRecordHeader) == 96, "a record header is 96 bytes");
static_assert(sizeof(int32) + kMessageHeaderSize == PREF_IDENTITY_SIZE,
	"the identity is the length and the message's header");

// A check word over a slot or a record header: it tells a whole
// one from one cut short or from other bytes, not from a forgery, which
// needs no telling apart.
static uint32
_PREFCheckWord(const void* bytes, size_t size)
{
	// FNV-1a over 64-bit words (the last one padded with zeros), folded.
	uint64 check = 14695981039346656037ull;
	for (size_t at = 0; at < size; at += sizeof(uint64)) {
		uint64 word = 0;
		memcpy(&word, (const char*)bytes + at,
			size - at < sizeof(word) ? size - at : sizeof(word));
		check ^= word;
		check *= 1099511628211ull;
	}
	return (uint32)(check ^ (check >> 32));
}

static uint32
_PREFWordAt(const char* bytes, size_t offset)
{
	uint32 word;
	memcpy(&word, bytes + offset, sizeof(word));
	return word;
}

void
_PREFIdentityOf(const char* bytes, size_t size, _PREFIdentity* identity)
{
	memset(identity->fBytes, 0, sizeof(identity->fBytes));
	memcpy(identity->fBytes, bytes, size < PREF_IDENTITY_SIZE ? size : PREF_IDENTITY_SIZE);
}

bool
_PREFSameIdentity(const _PREFIdentity& first, const _PREFIdentity& second)
{
	return memcmp(first.fBytes, second.fBytes, PREF_IDENTITY_SIZE) == 0;
}

size_t
_PREFContentSize(const char* bytes, size_t available)
{
	if (available < PREF_IDENTITY_SIZE)
		return 0;
	int32 length;
	memcpy(&length, bytes, sizeof(length));
	const char* message = bytes + sizeof(int32);
	if (length < (int32)kMessageHeaderSize || _PREFWordAt(message, 0) != kMessageMagic
		|| _PREFWordAt(message, 4) != kMessageVersion || _PREFWordAt(message, 8) != (uint32)length)
		return 0;
	return sizeof(int32) + (size_t)length;
}

int
_PREFReadSlots(const char* directory, off_t fileSize, _PREFSlot slots[2], int places[2])
{
	int count = 0;
	for (int i = 0; i < 2; i++) {
		_PREFSlot slot;
		memcpy(&slot, directory + i * PREF_SLOT_SIZE, sizeof(slot));
		if (memcmp(slot.fMagic, kSlotMagic, sizeof(kSlotMagic)) != 0
			|| slot.fVersion != kFormatVersion
			|| slot.fCheck != _PREFCheckWord(&slot, offsetof(_PREFSlot, fCheck)))
			continue;
		// The area lies before the directory, and the record inside it.
		uint64 areaEnd = (uint64)fileSize - PREF_DIRECTORY_SIZE;
		if (slot.fAreaEnd != areaEnd || slot.fAreaStart > areaEnd
			|| slot.fRecordOffset < slot.fAreaStart || slot.fRecordSize < sizeof(_PREFRecordHeader)
			|| slot.fRecordSize > areaEnd - slot.fRecordOffset || slot.fRecordOffset > areaEnd)
			continue;
		places[count] = i;
		slots[count++] = slot;
	}
	if (count == 2 && slots[1].fSequence > slots[0].fSequence) {
		_PREFSlot newer = slots[1];
		slots[1] = slots[0];
		slots[0] = newer;
		places[0] = 1;
		places[1] = 0;
	}
	return count;
}

void
_PREFMakeSlot(uint64 sequence, uint64 areaStart, uint64 areaEnd, uint64 recordOffset,
	uint64 recordSize, _PREFSlot* slot)
{
	memset(slot, 0, sizeof(*slot));
	memcpy(slot->fMagic, kSlotMagic, sizeof(kSlotMagic));
	slot->fVersion = kFormatVersion;
	slot->fSequence = sequence;
	slot->fAreaStart = areaStart;
	slot->fAreaEnd = areaEnd;
	slot->fRecordOffset = recordOffset;
	slot->fRecordSize = recordSize;
	slot->fCheck = _PREFCheckWord(slot, offsetof(_PREFSlot, fCheck));
}

// The bytes of page `index` of a region of `size` bytes.
static size_t
_PREFPageLength(size_t index, size_t size)
{
	size_t start = index * PREF_PAGE_SIZE;
	return size - start < PREF_PAGE_SIZE ? size - start : PREF_PAGE_SIZE;
}

static bool
_PREFPageDiffers(const char* old, size_t oldSize, const char* content, size_t start, size_t length)
{
	if (start + length > oldSize)
		return true;
	return memcmp(old + start, content + start, length) != 0;
}

status_t
_PREFMakeRecord(const char* old, size_t oldSize, const char* content, size_t contentSize,
	uint64 sequence, char** record, size_t* recordSize)
{
	*record = NULL;
	size_t pages = (contentSize + PREF_PAGE_SIZE - 1) / PREF_PAGE_SIZE;
	uint32* indexes = (uint32*)malloc((pages > 0 ? pages : 1) * sizeof(uint32));
	if (indexes == NULL)
		return B_NO_MEMORY;
	uint32 count = 0;
	size_t bytes = 0;
	for (size_t page = 0; page < pages; page++) {
		size_t length = _PREFPageLength(page, contentSize);
		if (_PREFPageDiffers(old, oldSize, content, page * PREF_PAGE_SIZE, length)) {
			indexes[count++] = (uint32)page;
			bytes += length;
		}
	}

	size_t size = sizeof(_PREFRecordHeader) + count * sizeof(uint32) + bytes;
	char* made = (char*)malloc(size);
	if (made == NULL) {
		free(indexes);
		return B_NO_MEMORY;
	}
	_PREFRecordHeader header;
	memset(&header, 0, sizeof(header));
	memcpy(header.fMagic, kRecordMagic, sizeof(kRecordMagic));
	header.fVersion = kFormatVersion;
	header.fPageCount = count;
	header.fSequence = sequence;
	header.fRecordSize = size;
	_PREFIdentityOf(old, oldSize, &header.fBase);
	_PREFIdentityOf(content, contentSize, &header.fTarget);
	header.fTargetSize = (uint32)contentSize;
	header.fCheck = _PREFCheckWord(&header, offsetof(_PREFRecordHeader, fCheck));
	memcpy(made, &header, sizeof(header));
	memcpy(made + sizeof(header), indexes, count * sizeof(uint32));
	char* at = made + sizeof(header) + count * sizeof(uint32);
	for (uint32 i = 0; i < count; i++) {
		size_t length = _PREFPageLength(indexes[i], contentSize);
		memcpy(at, content + (size_t)indexes[i] * PREF_PAGE_SIZE, length);
		at += length;
	}
	free(indexes);
	*record = made;
	*recordSize = size;
	return B_OK;
}

status_t
_PREFCheckRecordHeader(const _PREFRecordHeader& header, const _PREFSlot& slot)
{
	if (memcmp(header.fMagic, kRecordMagic, sizeof(kRecordMagic)) != 0
		|| header.fVersion != kFormatVersion
		|| header.fCheck != _PREFCheckWord(&header, offsetof(_PREFRecordHeader, fCheck))
		|| header.fSequence != slot.fSequence || header.fRecordSize != slot.fRecordSize)
		return B_BAD_DATA;
	// The target is a content whose length and header agree, and it fits
	// the head's room before the area.
	size_t targetSize = _PREFContentSize((const char*)header.fTarget.fBytes, PREF_IDENTITY_SIZE);
	if (targetSize == 0 || targetSize != header.fTargetSize || targetSize > slot.fAreaStart)
		return B_BAD_DATA;
	size_t pages = (targetSize + PREF_PAGE_SIZE - 1) / PREF_PAGE_SIZE;
	uint64 indexes = sizeof(header) + (uint64)header.fPageCount * sizeof(uint32);
	if (header.fPageCount > pages || header.fRecordSize < indexes
		|| header.fRecordSize > indexes + targetSize)
		return B_BAD_DATA;
	return B_OK;
}

// Walks a record's pages, in order: each is laid over head, or, without a
// head, compared with compare (*equal tells whether all were equal).
// B_BAD_DATA for pages that do not fit the record.
static status_t
_PREFRecordPages(const char* record, size_t recordSize, char* head, const char* compare,
	bool* equal)
{
	_PREFRecordHeader header;
	memcpy(&header, record, sizeof(header));
	size_t targetSize = header.fTargetSize;
	const char* indexes = record + sizeof(header);
	size_t at = sizeof(header) + (size_t)header.fPageCount * sizeof(uint32);
	uint32 previous = 0;
	if (equal != NULL)
		*equal = true;
	for (uint32 i = 0; i < header.fPageCount; i++) {
		uint32 page = _PREFWordAt(indexes, i * sizeof(uint32));
		if ((i > 0 && page <= previous) || (size_t)page * PREF_PAGE_SIZE >= targetSize)
			return B_BAD_DATA;
		size_t length = _PREFPageLength(page, targetSize);
		if (at + length > recordSize)
			return B_BAD_DATA;
		size_t start = (size_t)page * PREF_PAGE_SIZE;
		if (head != NULL)
			memcpy(head + start, record + at, length);
		else if (memcmp(compare + start, record + at, length) != 0)
			*equal = false;
		at += length;
		previous = page;
	}
	return at == recordSize ? B_OK : B_BAD_DATA;
}

status_t
_PREFApplyRecord(const char* record, size_t recordSize, char* head)
{
	return _PREFRecordPages(record, recordSize, head, NULL, NULL);
}

bool
_PREFRecordMatches(const char* record, size_t recordSize, const char* head)
{
	bool equal;
	return _PREFRecordPages(record, recordSize, NULL, head, &equal) == B_OK && equal;
}

status_t
_PREFWriteRecordPages(int fd, const char* record, const char* content)
{
	_PREFRecordHeader header;
	memcpy(&header, record, sizeof(header));
	const char* indexes = record + sizeof(header);
	// Runs of pages that follow each other go in one write.
	for (uint32 i = 0; i < header.fPageCount;) {
		uint32 first = _PREFWordAt(indexes, i * sizeof(uint32));
		uint32 last = first;
		for (i++; i < header.fPageCount && _PREFWordAt(indexes, i * sizeof(uint32)) == last + 1;
			 i++)
			last++;
		size_t start = (size_t)first * PREF_PAGE_SIZE;
		size_t stop = ((size_t)last + 1) * PREF_PAGE_SIZE;
		if (stop > header.fTargetSize)
			stop = header.fTargetSize;
		status_t status = _PREFWriteAt(fd, content + start, stop - start, start);
		if (status != B_OK)
			return status;
	}
	return B_OK;
}
