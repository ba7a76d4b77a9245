// Where the replicant shelf keeps its replicants across runs: the per-user
// set "shelf" of the preferences application "x-vnd.quarnel-ReplicantShelf",
// one entry per replicant, named "replicant <n>" and holding the
// replicant's flattened archive (type B_MESSAGE_TYPE), and the shelf
// window's frame, "frame". The number n is
// written in decimal, from 1 to the largest int64, without a sign or a
// leading zero; a new entry takes one more than the highest number in use.
// An entry of that prefix whose number cannot be read so (too large, not a
// number) was not written by the shelf: it is kept as it is, never shown,
// and its name is never taken, nor counted as a number. Every change is
// saved at once. Entries are never read as messages here, so one whose
// archive cannot be read or built stays in the set as it was. A set file
// that the store's own code finds damaged is moved aside, beside it, and
// the shelf starts empty (TSetMender).
//
// Thread rules: the shelf's window thread uses the store (and its maker's
// thread before the window runs); it is not shared. The store's own calls
// lock what they touch.
#ifndef VISTREL_SHELF_STORE_H
#define VISTREL_SHELF_STORE_H

#include "Rect.h"
#include "SupportDefs.h"
#include "TSetMender.h"

#include <string>
#include <utility>
#include <vector>

struct _PREFHandle;
struct _PREFSet;

class ShelfStore {
public:
	struct Entry {
		std::string name;
		std::vector<char> archive;
	};

	static constexpr const char* kApplicationName = "x-vnd.quarnel-ReplicantShelf";
	static constexpr const char* kSetName = "shelf";

	ShelfStore() = default;
	~ShelfStore();

	// Opens the store and loads the set; B_OK, or what the store said. A
	// damaged set file is moved aside and the set starts empty; one that
	// cannot be moved aside gives B_BAD_DATA and is left as it is: nothing
	// is kept until the user mends it.
	status_t Open();
	// The one line that tells the user what Open did beyond loading the
	// set: where it moved a damaged file, or why the store cannot be used
	// (for a damaged set, its file and the command that mends it). Empty
	// when there is nothing to say.
	std::string OpenReport() const;
	bool IsOpen() const { return fSet != nullptr; }

	// The entries in the order they were added (by their numbers).
	std::vector<Entry> Entries() const;
	// The names of the entries that begin with the prefix but whose number
	// cannot be read, in the set's order.
	std::vector<std::string> UnreadableNames() const;
	// Adds an entry under a new name, and saves. B_BAD_INDEX when the
	// highest number in use is the largest there is.
	status_t Add(const void* archive, size_t size, std::string* name);
	// Replaces an entry's archive, and saves.
	status_t Replace(const std::string& name, const void* archive, size_t size);
	// Removes an entry, and saves.
	status_t Remove(const std::string& name);

	// The shelf window's frame as it was saved, from the entry kFrameEntry
	// (type B_RECT_TYPE, a BRect of the content in screen pixels); false
	// when there is none of that type and size.
	bool SavedFrame(BRect* frame) const;
	// Writes the frame into kFrameEntry, and saves.
	status_t SaveFrame(BRect frame);

	static constexpr const char* kEntryPrefix = "replicant ";
	static constexpr const char* kFrameEntry = "frame";

	ShelfStore(const ShelfStore&) = delete;
	ShelfStore& operator=(const ShelfStore&) = delete;

private:
	// The number of an entry name of ours: 1 or more, or -1 for a name
	// that is not ours or whose number cannot be read.
	static int64 NumberOf(const char* name);
	// The set's entry names, each with its type, in the set's order.
	std::vector<std::pair<std::string, type_code>> AllNames() const;
	// Our entry names that have numbers, by number; with archivesOnly, only
	// those holding messages.
	std::vector<std::string> Names(bool archivesOnly) const;

	_PREFHandle* fHandle = nullptr;
	_PREFSet* fSet = nullptr;
	// What the last Open gave and found.
	status_t fOpenStatus = B_NO_INIT;
	TSetMender::Outcome fOpened;
};

#endif
