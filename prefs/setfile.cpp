// Set files: what a look at one finds, and reading the generation that it
// holds.
//
// The format
// ----------
// A set file's head is its content: a 4-byte length N in host byte order,
// then N bytes of the flattened message. Readers of that plain format read
// the head and nothing after it. Past the head the store keeps what makes a
// save survive a crash of the process or of the whole system:
//
//   [0, 4 + N)    the head
//   [.., P)       the head's room: it may grow up to P without moving
//   [P, D)        the record area: one or two records
//   [D, D + 1024) the directory: two slots of 512 bytes, each in a sector
//                 of its own; the file ends there
//
// A record holds the pages (4 KB, as the file lies on the disk) of the head
// that one save changed, with the identity (the length and the message's
// 24-byte header, which carries its size and CRC) of the head it found (its
// base) and of the content it wrote (its target). A slot names the newest
// record, with P, D and a sequence number; the newer of two sound slots is
// the one that counts, and the other names the record before it.
//
// Saves (setsave.cpp) and what a crash leaves
// -------------------------------------------
// A save writes its record where no slot's record lies, then the slot that
// does not name the newest record, then syncs the file (fdatasync), and only
// then writes the changed pages over the head. A power cut keeps every
// write made before the last completed sync; of the later ones, each page
// may be there or not. So at every instant:
//
//   before the sync   the newest slot that was there before names a record
//                     on the disk whose target is the set's last saved
//                     generation; the head holds, page by page, that
//                     record's base or its target (the last save's head
//                     write may still be going to the disk)
//   after the sync    the new slot and record are on the disk; the head
//                     holds, page by page, the new record's base (which the
//                     sync put on the disk) or its target
//
// A page that a save does not change is the same in its base and its
// target, so the head and the pages of the newest record that rebuilds
// from it give a whole generation, checked by the target's CRC: the last
// one that returned, or the one being written. A save that finds the head
// is not its newest record's target (after a crash or a failed write)
// first syncs, so that the record it will need is on the disk before it
// writes anything else.
//
// The reader
// ----------
// It takes, among the sound slots from the newest on, the first whose
// record is consistent with the head as it stands: the head is the
// record's target, or its first bytes are the record's base or target and
// the record's pages laid over the head give its target, whole. That
// generation is the set's. With none, a sound head is the set's (a writer
// of the plain format saved it: a record never shadows a head that its
// save did not write), a file of fewer than 4 bytes or with a length of 0
// holds no set yet, and anything else is damaged (B_BAD_DATA). Every length
// is checked against the message's own header before anything else is
// read, so a file costs no more than a small multiple of the set's size to
// read, however large it or its length fields are.
//
// Files left by the store's earlier journal (a whole copy of the content,
// then {length, 0, "PREFJRNL"} at the end of the file) still load: when the
// head is damaged and its first bytes are that copy's, the copy is the set.
//
// Thread rules: see PrefsSetFile.h.
#include "PrefsSetFile.h"

#include <Message.h>

#include <errno.h>
#include <new>
#include <stdlib.h>
#include <string.h>

// Files up to this size are read in one call.
static const off_t kOneRead = 64 * 1024;

// The earlier journal's trailer, at the very end of the file.
struct _PREFOldTrailer {
	uint32 fLength;
	uint32 fReserved;
	char fMagic[8];
};
static const char kOldJournalMagic[8] = {'P', 'R', 'E', 'F', 'J', 'R', 'N', 'L'};

_PREFFileState::~_PREFFileState()
{
	free(fWhole);
	free(fHeadOwned);
	delete fHeadMessage;
	free(fRebuilt);
	delete fRebuiltMessage;
}

// The bytes [offset, offset + count) of the file, from the whole file's
// copy when there is one, else read into *owned. B_BAD_DATA when the file
// ends first.
static status_t
_PREFBytesAt(int fd, const _PREFFileState& state, off_t offset, size_t count, const char** bytes,
	char** owned)
{
	*owned = NULL;
	if (offset < 0 || offset > state.fSize || count > (size_t)(state.fSize - offset))
		return B_BAD_DATA;
	if (state.fWhole != NULL) {
		*bytes = state.fWhole + offset;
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

// A message from content in the set file format: B_BAD_DATA when it does
// not unflatten, B_NO_MEMORY when there is no room for it.
static status_t
_PREFUnflatten(const char* content, size_t size, BMessage** message)
{
	BMessage* fresh = new (std::nothrow) BMessage();
	if (fresh == NULL)
		return B_NO_MEMORY;
	status_t status = fresh->Unflatten(content + sizeof(int32), size - sizeof(int32));
	if (status != B_OK) {
		delete fresh;
		return status == B_NO_MEMORY ? B_NO_MEMORY : B_BAD_DATA;
	}
	*message = fresh;
	return B_OK;
}

status_t
_PREFHeadRegion(_PREFTransaction* transaction, const _PREFFileState& state, size_t size,
	const char** bytes, char** owned)
{
	*owned = NULL;
	if (state.fWhole != NULL && (off_t)size <= state.fSize) {
		*bytes = state.fWhole;
		return B_OK;
	}
	if (state.fHead != NULL && size <= state.fHeadSize) {
		*bytes = state.fHead;
		return B_OK;
	}
	*owned = (char*)calloc(size > 0 ? size : 1, 1);
	if (*owned == NULL)
		return B_NO_MEMORY;
	*bytes = *owned;
	size_t there = state.fSize < (off_t)size ? (size_t)state.fSize : size;
	if (state.fWhole != NULL) {
		memcpy(*owned, state.fWhole, there);
		return B_OK;
	}
	ssize_t got = _PREFReadAt(transaction->fFd, *owned, there, 0);
	if (got < 0 || (size_t)got < there) {
		status_t status = got < 0 ? status_from_errno(errno) : B_IO_ERROR;
		free(*owned);
		*owned = NULL;
		return status;
	}
	return B_OK;
}

// A new buffer holding the head region [0, size).
static status_t
_PREFCopyHeadRegion(_PREFTransaction* transaction, const _PREFFileState& state, size_t size,
	char** copy)
{
	const char* bytes;
	status_t status = _PREFHeadRegion(transaction, state, size, &bytes, copy);
	if (status != B_OK || *copy != NULL)
		return status;
	*copy = (char*)malloc(size > 0 ? size : 1);
	if (*copy == NULL)
		return B_NO_MEMORY;
	memcpy(*copy, bytes, size);
	return B_OK;
}

// The head: its identity, and its bytes when its length and header agree.
// Whether it is whole is told later (_PREFCheckHead), when it matters.
static status_t
_PREFExamineHead(int fd, _PREFFileState* state)
{
	char first[PREF_IDENTITY_SIZE] = {};
	size_t firstSize = state->fSize < PREF_IDENTITY_SIZE ? (size_t)state->fSize
														 : PREF_IDENTITY_SIZE;
	const char* bytes;
	char* owned;
	status_t status = _PREFBytesAt(fd, *state, 0, firstSize, &bytes, &owned);
	if (status != B_OK)
		return status;
	memcpy(first, bytes, firstSize);
	free(owned);
	_PREFIdentityOf(first, firstSize, &state->fFirst);

	int32 length = 0;
	if (firstSize >= sizeof(length))
		memcpy(&length, first, sizeof(length));
	state->fNoSet = firstSize < sizeof(length) || length == 0;
	state->fHeadSize = _PREFContentSize(first, firstSize);
	if (state->fHeadSize == 0 || (off_t)state->fHeadSize > state->fSize) {
		state->fHeadSize = 0;
		return B_OK;
	}
	status = _PREFBytesAt(fd, *state, 0, state->fHeadSize, &bytes, &state->fHeadOwned);
	if (status == B_OK)
		state->fHead = bytes;
	else
		state->fHeadSize = 0;
	return status == B_BAD_DATA ? B_OK : status;
}

// Tells whether the head is whole by unflattening it, keeping the message
// when it is wanted.
static status_t
_PREFCheckHead(_PREFFileState* state)
{
	if (state->fHeadChecked)
		return B_OK;
	state->fHeadChecked = true;
	if (state->fHead == NULL)
		return B_OK;
	BMessage* message = NULL;
	status_t status = _PREFUnflatten(state->fHead, state->fHeadSize, &message);
	state->fHeadSound = status == B_OK;
	if (state->fWantMessage)
		state->fHeadMessage = message;
	else
		delete message;
	return status == B_BAD_DATA ? B_OK : status;
}

// Takes content that a record rebuilt as the set's, when it unflattens;
// frees it otherwise.
static status_t
_PREFKeepRebuilt(_PREFFileState* state, char* content, size_t size)
{
	BMessage* message = NULL;
	status_t status = _PREFUnflatten(content, size, &message);
	if (status != B_OK) {
		free(content);
		return status;
	}
	state->fRebuilt = content;
	state->fRebuiltSize = size;
	state->fRebuiltMessage = message;
	return B_OK;
}

// Whether the slot's record gives the set's generation from the head as
// it stands (see "The reader" above). B_OK with the answer, or an error of
// the reads.
static status_t
_PREFRecordApplies(_PREFTransaction* transaction, _PREFFileState* state, const _PREFSlot& slot,
	bool* applies)
{
	*applies = false;
	int fd = transaction->fFd;
	const char* bytes;
	char* owned;
	status_t status = _PREFBytesAt(fd, *state, slot.fRecordOffset, sizeof(_PREFRecordHeader),
		&bytes, &owned);
	if (status != B_OK)
		return status == B_BAD_DATA ? B_OK : status;
	_PREFRecordHeader header;
	memcpy(&header, bytes, sizeof(header));
	free(owned);
	if (_PREFCheckRecordHeader(header, slot) != B_OK)
		return B_OK;

	// The head is the record's target: unflattened when its message is
	// wanted, else shown by the record's pages alone.
	if (_PREFSameIdentity(state->fFirst, header.fTarget)
		&& state->fHeadSize == header.fTargetSize) {
		if (state->fWantMessage) {
			status = _PREFCheckHead(state);
		} else {
			status = _PREFBytesAt(fd, *state, slot.fRecordOffset, slot.fRecordSize, &bytes,
				&owned);
			if (status == B_OK && _PREFRecordMatches(bytes, slot.fRecordSize, state->fHead))
				state->fHeadSound = state->fHeadChecked = true;
			free(owned);
		}
		if (status != B_OK && status != B_BAD_DATA)
			return status;
		if (state->fHeadSound) {
			*applies = true;
			return B_OK;
		}
	}
	if (!_PREFSameIdentity(state->fFirst, header.fBase)
		&& !_PREFSameIdentity(state->fFirst, header.fTarget))
		return B_OK;

	char* head;
	status = _PREFCopyHeadRegion(transaction, *state, header.fTargetSize, &head);
	if (status != B_OK)
		return status;
	status = _PREFBytesAt(fd, *state, slot.fRecordOffset, slot.fRecordSize, &bytes, &owned);
	if (status == B_OK)
		status = _PREFApplyRecord(bytes, slot.fRecordSize, head);
	free(owned);
	_PREFIdentity rebuilt;
	_PREFIdentityOf(head, header.fTargetSize, &rebuilt);
	if (status == B_OK && !_PREFSameIdentity(rebuilt, header.fTarget))
		status = B_BAD_DATA;
	if (status == B_OK)
		status = _PREFKeepRebuilt(state, head, header.fTargetSize);
	else
		free(head);
	*applies = status == B_OK;
	return status == B_BAD_DATA ? B_OK : status;
}

// A file that the earlier journal left with its head damaged: the copy at
// its end, when the head's first bytes are the copy's.
static status_t
_PREFReadOldJournal(int fd, _PREFFileState* state)
{
	if (state->fSize < (off_t)(sizeof(_PREFOldTrailer) + PREF_IDENTITY_SIZE))
		return B_OK;
	const char* bytes;
	char* owned;
	status_t status = _PREFBytesAt(fd, *state, state->fSize - sizeof(_PREFOldTrailer),
		sizeof(_PREFOldTrailer), &bytes, &owned);
	if (status != B_OK)
		return status == B_BAD_DATA ? B_OK : status;
	_PREFOldTrailer trailer;
	memcpy(&trailer, bytes, sizeof(trailer));
	free(owned);
	if (memcmp(trailer.fMagic, kOldJournalMagic, sizeof(kOldJournalMagic)) != 0
		|| trailer.fLength < PREF_IDENTITY_SIZE
		|| (off_t)trailer.fLength > state->fSize - (off_t)sizeof(_PREFOldTrailer))
		return B_OK;
	off_t offset = state->fSize - sizeof(_PREFOldTrailer) - trailer.fLength;
	char header[PREF_IDENTITY_SIZE];
	status = _PREFBytesAt(fd, *state, offset, sizeof(header), &bytes, &owned);
	if (status != B_OK)
		return status == B_BAD_DATA ? B_OK : status;
	memcpy(header, bytes, sizeof(header));
	free(owned);
	_PREFIdentity copy;
	_PREFIdentityOf(header, sizeof(header), &copy);
	if (_PREFContentSize(header, sizeof(header)) != trailer.fLength
		|| !_PREFSameIdentity(copy, state->fFirst))
		return B_OK;

	status = _PREFBytesAt(fd, *state, offset, trailer.fLength, &bytes, &owned);
	if (status != B_OK)
		return status == B_BAD_DATA ? B_OK : status;
	char* content = (char*)malloc(trailer.fLength);
	status = content != NULL ? B_OK : B_NO_MEMORY;
	if (status == B_OK) {
		memcpy(content, bytes, trailer.fLength);
		status = _PREFKeepRebuilt(state, content, trailer.fLength);
	}
	free(owned);
	return status == B_BAD_DATA ? B_OK : status;
}

void
_PREFClearCopy(_PREFFileCopy* copy)
{
	free(copy->fBytes);
	memset(copy, 0, sizeof(*copy));
}

void
_PREFKnowCopy(_PREFFileCopy* copy, const _PREFTransaction* transaction, char* content, size_t size,
	const _PREFSlot& slot)
{
	_PREFClearCopy(copy);
	copy->fBytes = content;
	copy->fSize = size;
	copy->fDevice = transaction->fDevice;
	copy->fNode = transaction->fNode;
	copy->fSequence = slot.fSequence;
	copy->fRecordOffset = slot.fRecordOffset;
	copy->fRecordSize = slot.fRecordSize;
	copy->fAreaStart = slot.fAreaStart;
	copy->fAreaEnd = slot.fAreaEnd;
}

// A small file in one read, into fWhole (once).
static status_t
_PREFReadWhole(_PREFTransaction* transaction, _PREFFileState* state)
{
	if (state->fWhole != NULL || state->fSize <= 0 || state->fSize > kOneRead)
		return B_OK;
	state->fWhole = (char*)malloc(state->fSize);
	if (state->fWhole == NULL)
		return B_NO_MEMORY;
	ssize_t got = _PREFReadAt(transaction->fFd, state->fWhole, state->fSize, 0);
	if (got < 0)
		return status_from_errno(errno);
	// A file that is shorter than the lock found it is read as it is.
	state->fSize = got;
	return B_OK;
}

// Whether the file still holds what the copy knows: the same node, the
// copy's first bytes, and the copy's slot the newest. Then the state takes
// the copy's head, whole, for the newest slot's target.
static status_t
_PREFExamineKnown(_PREFTransaction* transaction, _PREFFileState* state, const _PREFFileCopy& copy)
{
	if (copy.fBytes == NULL || copy.fDevice != transaction->fDevice
		|| copy.fNode != transaction->fNode || state->fSize < (off_t)PREF_DIRECTORY_SIZE)
		return B_OK;
	// A small file in one read, as a full look would read it; of a large
	// one, only its first bytes and its directory.
	char first[PREF_IDENTITY_SIZE];
	char directory[PREF_DIRECTORY_SIZE];
	status_t status = _PREFReadWhole(transaction, state);
	if (status != B_OK)
		return status;
	if (state->fWhole != NULL) {
		if (state->fSize < (off_t)PREF_DIRECTORY_SIZE)
			return B_OK;
		memcpy(first, state->fWhole, sizeof(first));
		memcpy(directory, state->fWhole + state->fSize - PREF_DIRECTORY_SIZE, sizeof(directory));
	} else {
		ssize_t got = _PREFReadAt(transaction->fFd, first, sizeof(first), 0);
		if (got >= 0 && got == (ssize_t)sizeof(first))
			got = _PREFReadAt(transaction->fFd, directory, sizeof(directory),
				state->fSize - PREF_DIRECTORY_SIZE);
		if (got < 0)
			return status_from_errno(errno);
		if (got < (ssize_t)sizeof(directory))
			return B_OK;
	}

	_PREFIdentity identity;
	_PREFIdentityOf(copy.fBytes, copy.fSize, &identity);
	_PREFIdentityOf(first, sizeof(first), &state->fFirst);
	int count = _PREFReadSlots(directory, state->fSize, state->fSlots, state->fSlotPlaces);
	const _PREFSlot& newest = state->fSlots[0];
	if (count == 0 || !_PREFSameIdentity(identity, state->fFirst)
		|| newest.fSequence != copy.fSequence || newest.fRecordOffset != copy.fRecordOffset
		|| newest.fRecordSize != copy.fRecordSize || newest.fAreaStart != copy.fAreaStart
		|| newest.fAreaEnd != copy.fAreaEnd)
		return B_OK;
	state->fSlotCount = count;
	state->fHead = copy.fBytes;
	state->fHeadSize = copy.fSize;
	state->fHeadSound = state->fHeadChecked = true;
	state->fCurrent = 0;
	return B_OK;
}

status_t
_PREFExamineFile(_PREFTransaction* transaction, _PREFFileState* state, bool wantMessage,
	const _PREFFileCopy* copy)
{
	int fd = transaction->fFd;
	state->fSize = transaction->fSize;
	state->fWantMessage = wantMessage;
	if (!wantMessage && copy != NULL) {
		status_t status = _PREFExamineKnown(transaction, state, *copy);
		if (status != B_OK || state->fCurrent == 0)
			return status;
		state->fSlotCount = 0;
		state->fHead = NULL;
		state->fHeadSound = state->fHeadChecked = false;
	}
	status_t status = _PREFReadWhole(transaction, state);
	if (status != B_OK)
		return status;
	status = _PREFExamineHead(fd, state);
	if (status != B_OK)
		return status;

	if (state->fSize >= (off_t)PREF_DIRECTORY_SIZE) {
		const char* bytes;
		char* owned;
		status = _PREFBytesAt(fd, *state, state->fSize - PREF_DIRECTORY_SIZE, PREF_DIRECTORY_SIZE,
			&bytes, &owned);
		if (status != B_OK && status != B_BAD_DATA)
			return status;
		if (status == B_OK)
			state->fSlotCount = _PREFReadSlots(bytes, state->fSize, state->fSlots,
				state->fSlotPlaces);
		free(owned);
	}
	for (int i = 0; i < state->fSlotCount; i++) {
		bool applies;
		status = _PREFRecordApplies(transaction, state, state->fSlots[i], &applies);
		if (status != B_OK)
			return status;
		if (applies) {
			state->fCurrent = i;
			return B_OK;
		}
	}
	status = _PREFCheckHead(state);
	if (status == B_OK && !state->fHeadSound && !state->fNoSet)
		status = _PREFReadOldJournal(fd, state);
	return status;
}

status_t
_PREFForgetStaleSlots(_PREFTransaction* transaction, const _PREFFileState& state)
{
	char zeros[PREF_SLOT_SIZE] = {};
	for (int i = 0; i < state.fCurrent; i++) {
		status_t status = _PREFWriteAt(transaction->fFd, zeros, sizeof(zeros),
			state.fSize - PREF_DIRECTORY_SIZE + state.fSlotPlaces[i] * PREF_SLOT_SIZE);
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

status_t
_PREFRestoreHead(_PREFTransaction* transaction, _PREFFileState* state)
{
	if (state->fRebuilt == NULL || !transaction->fWritable)
		return B_OK;
	// A slot newer than the record that rebuilt the generation names a
	// save that did not finish; with this head in place its record could
	// pass for the set's, so it goes first. The sync then puts on the disk
	// the record that rebuilt the generation, before the pages that may be
	// all that rebuild an older one are written over.
	status_t status = _PREFForgetStaleSlots(transaction, *state);
	if (status == B_OK)
		status = _PREFSyncData(transaction->fFd);
	if (status == B_OK)
		status = _PREFWriteAt(transaction->fFd, state->fRebuilt, state->fRebuiltSize, 0);
	return status;
}

status_t
_PREFReadSetFile(_PREFTransaction* transaction, BMessage** message, bool* shortFile,
	_PREFFileCopy* copy)
{
	*message = NULL;
	*shortFile = false;
	_PREFClearCopy(copy);
	_PREFFileState state;
	status_t status = _PREFExamineFile(transaction, &state, true);
	if (status != B_OK)
		return status;

	if (state.fRebuiltMessage != NULL) {
		// For readers of the plain format; the record stays the set's
		// whether or not this works.
		_PREFRestoreHead(transaction, &state);
		*message = state.fRebuiltMessage;
		state.fRebuiltMessage = NULL;
		return B_OK;
	}
	if (state.fHeadSound) {
		if (state.fCurrent >= 0) {
			char* content = (char*)malloc(state.fHeadSize);
			if (content != NULL) {
				memcpy(content, state.fHead, state.fHeadSize);
				_PREFKnowCopy(copy, transaction, content, state.fHeadSize,
					state.fSlots[state.fCurrent]);
			}
		}
		*message = state.fHeadMessage;
		state.fHeadMessage = NULL;
		return B_OK;
	}
	if (state.fNoSet) {
		*shortFile = true;
		*message = new (std::nothrow) BMessage();
		return *message != NULL ? B_OK : B_NO_MEMORY;
	}
	return B_BAD_DATA;
}
