// The layout of a set file past its head, and what a look at a file finds:
// shared by the reader (setfile.cpp), the save (setsave.cpp) and the
// records' own code (journal.cpp). setfile.cpp tells the design.
//
// Thread rules: none of their own. Every function works on an open
// transaction's descriptor that its caller holds under the store lock (or
// on a record that no other thread knows yet), or on memory alone.
#ifndef VISTREL_PREFS_SET_FILE_H
#define VISTREL_PREFS_SET_FILE_H

#include "PrefsPrivate.h"

#include <stddef.h>
#include <sys/types.h>

// A set's content (the set file's head): a 4-byte length N, then the N
// bytes of the flattened message. Its first 28 bytes, the length and the
// message's header (its size and checksum among them), tell one content
// from another: its identity.
#define PREF_IDENTITY_SIZE 28
struct _PREFIdentity {
	uint8 fBytes[PREF_IDENTITY_SIZE];
};

// The page of the file system: a record holds the pages of a head that a
// save changes.
#define PREF_PAGE_SIZE 4096

// The directory: two slots of PREF_SLOT_SIZE bytes that end the file, each
// in a sector of its own. A slot names the record that a save wrote, with
// the record area that lies between the head's room and the directory.
#define PREF_SLOT_SIZE 512
#define PREF_DIRECTORY_SIZE (2 * PREF_SLOT_SIZE)

struct _PREFSlot {
	char fMagic[8];
	uint32 fVersion;
	uint32 fReserved;
	uint64 fSequence;
	uint64 fAreaStart;
	uint64 fAreaEnd;
	uint64 fRecordOffset;
	uint64 fRecordSize;
	uint32 fReserved2;
	uint32 fCheck;
};

// A record: this header, the indexes of its pages (32-bit words, rising),
// then the pages' bytes (each PREF_PAGE_SIZE bytes, the last one of the
// target cut at its end). fBase is the identity of the head that the save
// found, fTarget that of the content it wrote.
struct _PREFRecordHeader {
	char fMagic[8];
	uint32 fVersion;
	uint32 fPageCount;
	uint64 fSequence;
	uint64 fRecordSize;
	_PREFIdentity fBase;
	_PREFIdentity fTarget;
	uint32 fTargetSize;
	uint32 fCheck;
};

// journal.cpp: the records and the directory.

// The identity of the bytes that begin a file or a content, the missing
// bytes of a shorter one taken as zeros.
void _PREFIdentityOf(const char* bytes, size_t size, _PREFIdentity* identity);
bool _PREFSameIdentity(const _PREFIdentity& first, const _PREFIdentity& second);
// The size (4 + N) of the content that the bytes begin, when its length
// and the message's header agree (magic, version, total size): checked
// before anything of the message's body is read. 0 when they do not.
size_t _PREFContentSize(const char* bytes, size_t available);

// The slots in the directory bytes, checked against the file's size: the
// sound ones, newest first, with the place (0 or 1) of each in the
// directory. Gives their number.
int _PREFReadSlots(const char* directory, off_t fileSize, _PREFSlot slots[2], int places[2]);
void _PREFMakeSlot(uint64 sequence, uint64 areaStart, uint64 areaEnd, uint64 recordOffset,
	uint64 recordSize, _PREFSlot* slot);

// A record of the pages that differ between the head region as it stands
// (old, oldSize bytes: what the file holds at [0, oldSize)) and the new
// content. Made with malloc; its size in *recordSize.
status_t _PREFMakeRecord(const char* old, size_t oldSize, const char* content, size_t contentSize,
	uint64 sequence, char** record, size_t* recordSize);
// Checks a record's header against the slot that names it: B_OK or
// B_BAD_DATA.
status_t _PREFCheckRecordHeader(const _PREFRecordHeader& header, const _PREFSlot& slot);
// Lays the record's pages over head, which holds the target's size in
// bytes as the file holds them: B_OK, or B_BAD_DATA for pages that do not
// fit the record.
status_t _PREFApplyRecord(const char* record, size_t recordSize, char* head);
// Whether head (the target's size in bytes) holds every page of the record:
// then, its other pages being the same in base and target, head is the
// record's target.
bool _PREFRecordMatches(const char* record, size_t recordSize, const char* head);
// Writes the pages of the content that the record holds, in runs.
status_t _PREFWriteRecordPages(int fd, const char* record, const char* content);

// fileio.cpp: reads and writes that go on after a short count and an
// interruption.

// The number of bytes read (fewer at the end of the file), or -1 with errno.
ssize_t _PREFReadAt(int fd, void* buffer, size_t count, off_t offset);
// B_OK, or the status of the errno of the write that failed.
status_t _PREFWriteAt(int fd, const void* buffer, size_t count, off_t offset);
// fdatasync: what was written is on the disk, and what is written next
// comes after it. B_OK or the status of its errno.
status_t _PREFSyncData(int fd);

// setfile.cpp: what a look at a set's file finds.
struct _PREFFileState {
	off_t fSize = 0;
	// The whole file when it is small, else null: the reads below then come
	// from it.
	char* fWhole = nullptr;
	// The head as it stands.
	_PREFIdentity fFirst = {};
	// Fewer than 4 bytes, or a length of 0: a file that holds no set yet.
	bool fNoSet = false;
	// The size of the content that the head's length and header announce,
	// or 0, and its bytes (in fWhole, or in fHeadOwned).
	size_t fHeadSize = 0;
	const char* fHead = nullptr;
	char* fHeadOwned = nullptr;
	// Whether the head's message is wanted (a load) or only its soundness
	// (a save, which a page-by-page comparison with a record may tell).
	bool fWantMessage = true;
	// The head is whole: it unflattens (into fHeadMessage, when wanted), or
	// the newest record's pages show it to be that record's target.
	bool fHeadSound = false;
	bool fHeadChecked = false;
	BMessage* fHeadMessage = nullptr;
	// The sound slots, newest first.
	int fSlotCount = 0;
	_PREFSlot fSlots[2] = {};
	int fSlotPlaces[2] = {};
	// The slot whose record gives the set's generation, or -1: the newest
	// whose target is the sound head, or whose record rebuilds from the
	// head. fRebuilt then holds the content it rebuilds (null when the head
	// is its target), and fRebuiltMessage its message.
	int fCurrent = -1;
	char* fRebuilt = nullptr;
	size_t fRebuiltSize = 0;
	BMessage* fRebuiltMessage = nullptr;

	~_PREFFileState();
};

// Looks at the file of an open transaction; with wantMessage false, the
// head's message is not made, and a file that still holds what copy knows
// is taken for it after a look at its first bytes and its slots (fHead then
// points into the copy). B_OK, or an error of the reads or B_NO_MEMORY; a
// damaged file is B_OK with no generation found.
status_t _PREFExamineFile(_PREFTransaction* transaction, _PREFFileState* state, bool wantMessage,
	const _PREFFileCopy* copy = nullptr);
// Makes copy know content (taken, malloc'ed) as the target of the slot.
void _PREFKnowCopy(_PREFFileCopy* copy, const _PREFTransaction* transaction, char* content,
	size_t size, const _PREFSlot& slot);
// The head region [0, size) as the file holds it, missing bytes as zeros:
// *bytes points at it, in the state's copies when they hold it, else in
// *owned, a new buffer.
status_t _PREFHeadRegion(_PREFTransaction* transaction, const _PREFFileState& state, size_t size,
	const char** bytes, char** owned);
// Erases the slots newer than the one that gives the generation: they name
// saves that did not finish.
status_t _PREFForgetStaleSlots(_PREFTransaction* transaction, const _PREFFileState& state);
// Writes back the head that a record rebuilt, for readers of the plain
// format, once the record is on the disk and no unfinished save's slot is
// left.
status_t _PREFRestoreHead(_PREFTransaction* transaction, _PREFFileState* state);

#endif
