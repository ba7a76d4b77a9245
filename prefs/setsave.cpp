// Saving a set's file: the protocol that setfile.cpp describes, and the
// file's reorganisation.
//
// A save takes one of three ways, after it has looked at the file:
//
//   in place      the head is the target of the newest slot's record: the
//                 new record, a diff from the head (its base), goes into
//                 the area where that record is not, the other slot names
//                 it, one sync, then the head's changed pages. The file
//                 keeps its size.
//   after a sync  a record rebuilt the generation from the head (which was
//                 cut short, or is the record's base): that record may be
//                 one that a killed save wrote and never synced, over a
//                 head that the save before it wrote after its own sync, so
//                 a sync puts both on the disk first; then the save goes on
//                 in place, from the head as it stands.
//   reorganised   there is no room (the head would pass P, the area has no
//                 place that the newest record does not hold, or the disk
//                 is full), or the file has no directory of ours: the head
//                 is made to hold the generation (when a record rebuilt it)
//                 and a sync puts it on the disk, so that no record is
//                 needed, the file is cut to its new size, which drops every
//                 record, then the new record, a directory naming only it,
//                 a second sync, and the head.
//
// So a save makes one sync in place, two after a crash or when it
// reorganises, and three when both. The first save of a file that held no
// set also syncs the directories between it and the settings directory, so
// that its name lasts too.
//
// Room. A record holds only the pages that changed, and the file is cut to
// what the new head, its record and a little room need whenever it is
// reorganised, so a save needs at most the file at rest and one copy of
// the new content, on the disk and under a file size limit. A save that
// finds the disk full in place reorganises, which first frees the area.
//
// Failures. A save that fails before its sync leaves the file loading as
// before; one whose sync fails erases its slot again (the file loads as
// before unless the disk kept what the sync could not confirm). One whose
// head write fails after the sync reports the failure, and its record
// stays the set's newest content until the next save or load mends the
// head.
#include "PrefsSetFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

static const uint64 kSectorSize = 512;
static const uint64 kSmallRecord = 16 * 1024;

static uint64
_PREFAlign(uint64 value, uint64 unit)
{
	return (value + unit - 1) / unit * unit;
}

// The layout of a reorganised file. The area starts on a sector, or on a
// page once the head fills one, so that a record takes no more pages of the
// disk than its bytes need; the directory lies in one page.
static void
_PREFLayOut(uint64 headRoom, uint64 recordSize, uint64 slack, uint64* areaStart, uint64* areaEnd)
{
	*areaStart = _PREFAlign(headRoom, headRoom < PREF_PAGE_SIZE ? kSectorSize : PREF_PAGE_SIZE);
	*areaEnd = _PREFAlign(*areaStart + recordSize + slack, kSectorSize);
	if (*areaEnd % PREF_PAGE_SIZE > PREF_PAGE_SIZE - PREF_DIRECTORY_SIZE)
		*areaEnd = _PREFAlign(*areaEnd, PREF_PAGE_SIZE);
}

static bool
_PREFIsFull(status_t status)
{
	return status == B_DEVICE_FULL;
}

// One save's content and file, and the slot it wrote.
struct _PREFSave {
	_PREFTransaction* fTransaction;
	int fFd;
	_PREFFileState* fState;
	const char* fContent;
	size_t fSize;
	_PREFSlot fWritten;
};

// After the head was written, the state's copies of the file are out of
// date: the head is read anew.
static void
_PREFForgetCopies(_PREFFileState* state)
{
	free(state->fWhole);
	free(state->fHeadOwned);
	state->fWhole = NULL;
	state->fHeadOwned = NULL;
	state->fHead = NULL;
}

// Writes one slot's sector of the directory.
static status_t
_PREFWriteSlot(int fd, uint64 areaEnd, int place, const _PREFSlot* slot)
{
	char sector[PREF_SLOT_SIZE] = {};
	if (slot != NULL)
		memcpy(sector, slot, sizeof(*slot));
	return _PREFWriteAt(fd, sector, sizeof(sector), areaEnd + place * PREF_SLOT_SIZE);
}

// Syncs every directory from the file's own up to the settings directory
// at the start of its path.
static status_t
_PREFSyncDirectories(const char* path, size_t baseLength)
{
	char* walk = strdup(path);
	if (walk == NULL)
		return B_NO_MEMORY;
	status_t status = B_OK;
	for (char* slash; status == B_OK && (slash = strrchr(walk, '/')) != NULL;) {
		*slash = '\0';
		if (slash == walk)
			break;
		int fd = open(walk, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (fd < 0) {
			status = status_from_errno(errno);
			break;
		}
		if (fsync(fd) != 0)
			status = status_from_errno(errno);
		close(fd);
		if ((size_t)(slash - walk) <= baseLength)
			break;
	}
	free(walk);
	return status;
}

// The largest file size this process may write, or 0 for none.
static uint64
_PREFFileSizeLimit(void)
{
	struct rlimit limit;
	if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
		return 0;
	return limit.rlim_cur;
}

// Writes the record at offset and the slot save.fWritten at its place in
// the directory. When the file is small and read whole, its pages are
// written once, the bytes between the two as they are; else in two writes.
static status_t
_PREFWriteRecordAndSlot(const _PREFSave& save, const char* record, size_t recordSize,
	uint64 offset, int place)
{
	const _PREFFileState& state = *save.fState;
	const uint64 slotAt = state.fSize - PREF_DIRECTORY_SIZE + place * PREF_SLOT_SIZE;
	if (state.fWhole == NULL || offset + recordSize > slotAt) {
		status_t status = _PREFWriteAt(save.fFd, record, recordSize, offset);
		if (status == B_OK)
			status = _PREFWriteSlot(save.fFd, state.fSize - PREF_DIRECTORY_SIZE, place,
				&save.fWritten);
		return status;
	}
	size_t span = slotAt + PREF_SLOT_SIZE - offset;
	char* bytes = (char*)malloc(span);
	if (bytes == NULL)
		return B_NO_MEMORY;
	memcpy(bytes, state.fWhole + offset, span);
	memcpy(bytes, record, recordSize);
	memset(bytes + (slotAt - offset), 0, PREF_SLOT_SIZE);
	memcpy(bytes + (slotAt - offset), &save.fWritten, sizeof(save.fWritten));
	status_t status = _PREFWriteAt(save.fFd, bytes, span, offset);
	free(bytes);
	return status;
}

// The in-place save. *reorganise tells that there was no room for it, and
// nothing was changed.
static status_t
_PREFSaveInPlace(_PREFSave& save, bool* reorganise)
{
	*reorganise = false;
	const _PREFFileState& state = *save.fState;
	const _PREFSlot& live = state.fSlots[state.fCurrent];
	const int place = 1 - state.fSlotPlaces[state.fCurrent];
	if (save.fSize > live.fAreaStart) {
		*reorganise = true;
		return B_OK;
	}

	const char* old;
	char* owned;
	status_t status = _PREFHeadRegion(save.fTransaction, state, save.fSize, &old, &owned);
	if (status != B_OK)
		return status;
	char* record;
	size_t recordSize;
	status = _PREFMakeRecord(old, save.fSize, save.fContent, save.fSize, live.fSequence + 1,
		&record, &recordSize);
	if (status != B_OK) {
		free(owned);
		return status;
	}

	// Beside the newest record, after it or before it.
	uint64 liveEnd = live.fRecordOffset + live.fRecordSize;
	uint64 offset = 0;
	if (liveEnd + recordSize <= live.fAreaEnd)
		offset = liveEnd;
	else if (live.fAreaStart + recordSize <= live.fRecordOffset)
		offset = live.fAreaStart;
	else
		*reorganise = true;

	_PREFSlot& slot = save.fWritten;
	if (!*reorganise) {
		_PREFMakeSlot(live.fSequence + 1, live.fAreaStart, live.fAreaEnd, offset, recordSize,
			&slot);
		status = _PREFWriteRecordAndSlot(save, record, recordSize, offset, place);
		if (_PREFIsFull(status)) {
			*reorganise = true;
			status = B_OK;
		}
	}
	if (!*reorganise && status == B_OK) {
		status = _PREFSyncData(save.fFd);
		if (status != B_OK)
			_PREFWriteSlot(save.fFd, live.fAreaEnd, place, NULL);
		else
			status = _PREFWriteRecordPages(save.fFd, record, save.fContent);
	}
	free(record);
	free(owned);
	return status;
}

// The reorganised save. durableHead is how much of the head region holds
// what the set loads as now, which the new layout must keep in place until
// the new record is on the disk.
static status_t
_PREFReorganise(_PREFSave& save, bool barrier, size_t durableHead, uint64 sequence)
{
	status_t status = B_OK;
	if (barrier) {
		status = _PREFSyncData(save.fFd);
		if (status != B_OK)
			return status;
	}
	const char* old;
	char* owned;
	status = _PREFHeadRegion(save.fTransaction, *save.fState, save.fSize, &old, &owned);
	if (status != B_OK)
		return status;
	char* record;
	size_t recordSize;
	status = _PREFMakeRecord(old, save.fSize, save.fContent, save.fSize, sequence, &record,
		&recordSize);
	if (status != B_OK) {
		free(owned);
		return status;
	}

	// Room for the head to grow by an eighth, and beside this record for the
	// next one: as large as this one when it is small (up to 16 KB), a
	// quarter of it when it is large (the records of later saves that change
	// a few pages); none of it when the file size limit leaves none. What a
	// save has not written yet takes no space on the disk.
	uint64 headRoom = durableHead > save.fSize ? durableHead : save.fSize;
	uint64 slack = recordSize < kSmallRecord ? recordSize : kSmallRecord;
	if (slack < recordSize / 4)
		slack = recordSize / 4;
	if (slack < kSectorSize)
		slack = kSectorSize;
	uint64 areaStart;
	uint64 areaEnd;
	_PREFLayOut(headRoom + save.fSize / 8, recordSize, slack, &areaStart, &areaEnd);
	uint64 limit = _PREFFileSizeLimit();
	if (limit != 0 && areaEnd + PREF_DIRECTORY_SIZE > limit) {
		_PREFLayOut(headRoom, recordSize, 0, &areaStart, &areaEnd);
		if (areaEnd + PREF_DIRECTORY_SIZE > limit)
			status = B_FILE_TOO_LARGE;
	}
	const uint64 fileSize = areaEnd + PREF_DIRECTORY_SIZE;

	// The cut drops every record; what lies in the new area and directory
	// until they are written names nothing.
	if (status == B_OK) {
		int result;
		do {
			result = ftruncate(save.fFd, fileSize);
		} while (result != 0 && errno == EINTR);
		if (result != 0)
			status = status_from_errno(errno);
		else
			save.fTransaction->fSize = fileSize;
	}
	if (status == B_OK)
		status = _PREFWriteAt(save.fFd, record, recordSize, areaStart);
	if (status == B_OK) {
		_PREFSlot& slot = save.fWritten;
		_PREFMakeSlot(sequence, areaStart, areaEnd, areaStart, recordSize, &slot);
		char directory[PREF_DIRECTORY_SIZE] = {};
		memcpy(directory, &slot, sizeof(slot));
		status = _PREFWriteAt(save.fFd, directory, sizeof(directory), areaEnd);
		if (status == B_OK) {
			status = _PREFSyncData(save.fFd);
			if (status != B_OK)
				_PREFWriteSlot(save.fFd, areaEnd, 0, NULL);
		}
		if (status == B_OK)
			status = _PREFWriteRecordPages(save.fFd, record, save.fContent);
	}
	free(record);
	free(owned);
	return status;
}

// The save's ways, in the order the header comment tells.
static status_t
_PREFSaveFile(_PREFSave& save, _PREFFileState& state)
{
	_PREFTransaction* transaction = save.fTransaction;
	status_t status;
	const uint64 sequence = state.fSlotCount > 0 ? state.fSlots[0].fSequence + 1 : 1;
	if (state.fCurrent >= 0) {
		// A record that rebuilt the generation may be one that a killed save
		// wrote and never synced, over a head that the save before it wrote
		// after its own sync: neither is on the disk yet, and the slot about
		// to be written over may name the record that is. So it goes to the
		// disk first.
		if (state.fRebuilt != NULL) {
			status = _PREFSyncData(save.fFd);
			if (status != B_OK)
				return status;
		}
		bool reorganise;
		status = _PREFSaveInPlace(save, &reorganise);
		if (!reorganise)
			return status;
		size_t durableHead = state.fHeadSize;
		if (state.fRebuilt != NULL) {
			// The records go with the reorganisation: the head must hold
			// the generation first (and no unfinished save's slot may take
			// it for its base meanwhile).
			status = _PREFForgetStaleSlots(transaction, state);
			if (status == B_OK)
				status = _PREFWriteAt(save.fFd, state.fRebuilt, state.fRebuiltSize, 0);
			if (status != B_OK)
				return status;
			durableHead = state.fRebuiltSize;
			_PREFForgetCopies(&state);
		}
		return _PREFReorganise(save, true, durableHead, sequence);
	}

	if (state.fRebuilt != NULL) {
		// The earlier journal's copy holds the generation.
		status = _PREFRestoreHead(transaction, &state);
		if (status != B_OK)
			return status;
		_PREFForgetCopies(&state);
		return _PREFReorganise(save, true, state.fRebuiltSize, sequence);
	}

	// A file without a generation of ours: a sound head is kept on the disk
	// until the new record is; one that holds no set or is damaged has
	// nothing to keep.
	status = _PREFReorganise(save, state.fHeadSound, state.fHeadSound ? state.fHeadSize : 0,
		sequence);
	if (status == B_OK && state.fNoSet && transaction->fSet != NULL)
		status = _PREFSyncDirectories(transaction->fSet->fPath, transaction->fSet->fBaseLength);
	return status;
}

status_t
_PREFWriteSetFile(_PREFTransaction* transaction, char* bytes, size_t size, _PREFFileCopy* copy)
{
	if (!transaction->fWritable) {
		free(bytes);
		return transaction->fWriteError;
	}
	_PREFFileState state;
	status_t status = _PREFExamineFile(transaction, &state, false, copy);
	if (status == B_OK) {
		_PREFSave save = {transaction, transaction->fFd, &state, bytes, size, {}};
		status = _PREFSaveFile(save, state);
		if (status == B_OK) {
			_PREFKnowCopy(copy, transaction, bytes, size, save.fWritten);
			return B_OK;
		}
	}
	_PREFClearCopy(copy);
	free(bytes);
	return status;
}
