/*
 * Keeps numbered archives and one rectangle in a libprefs set, saving the set after each
 * successful change. Open gets the handle first and then the set. A non-null fSet marks an open
 * store, and without it the writing calls give B_NO_INIT. Listing starts from AllNames, and
 * NumberOf decides which names belong to the numbered sequence, so ordering, adding and the list
 * of unreadable names agree on what counts.
 */
#include "ShelfStore.h"

#include "libprefs.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>

ShelfStore::~ShelfStore()
{
	// The set goes before the handle it was loaded through.
	if (fSet != nullptr)
		PREFDisposeSet(&fSet);
	if (fHandle != nullptr)
		PREFShutdown(fHandle);
}

status_t
ShelfStore::Open()
{
	if (fSet != nullptr)
		return B_OK;
	fOpened = TSetMender::Outcome();
	// A handle from an earlier Open whose load failed is used again, so a retry repeats only the
	// load.
	fOpenStatus = fHandle != nullptr ? B_OK : PREFInit(kApplicationName, &fHandle);
	if (fOpenStatus != B_OK) {
		fHandle = nullptr;
		return fOpenStatus;
	}
	fOpenStatus = TSetMender::Load(fHandle, kApplicationName, kSetName, true, &fSet, &fOpened);
	// IsOpen and the guards test fSet alone, so a failed load must leave it null.
	if (fOpenStatus != B_OK)
		fSet = nullptr;
	return fOpenStatus;
}

std::string
ShelfStore::OpenReport() const
{
	// Asked before the status, because an Open that mended the set can still end in B_OK and would
	// then report nothing.
	if (fOpened.Mended()) {
		return "the replicants' file " + fOpened.damagedPath + " was damaged; moved it to "
			+ fOpened.asidePath + ", and the shelf starts empty";
	}
	if (fOpenStatus == B_OK)
		return "";
	if (fOpenStatus != B_BAD_DATA) {
		return std::string(
				   "cannot open the store, replicants are kept only until the shelf "
				   "closes: ")
			+ strerror_status(fOpenStatus);
	}
	if (!fOpened.ownCode) {
		return "the preferences add-on finds the replicants' set damaged; the shelf starts "
			   "empty and keeps nothing";
	}
	std::string path = TSetMender::SetPath(kApplicationName, kSetName, true);
	return "the replicants' file " + (path.empty() ? "(settings directory)" : path)
		+ " is damaged and stays so (" + fOpened.problem
		+ "); the shelf starts empty and keeps nothing until it is mended: prefsctl remove-set "
		+ kApplicationName + " " + kSetName;
}

int64
ShelfStore::NumberOf(const char* name)
{
	size_t prefix = strlen(kEntryPrefix);
	if (strncmp(name, kEntryPrefix, prefix) != 0)
		return -1;
	const char* digits = name + prefix;
	// Refuses "replicant 0", "replicant 07" and a bare prefix, so a number has one spelling only.
	if (*digits < '1' || *digits > '9')
		return -1;
	int64 number = 0;
	for (const char* at = digits; *at != '\0'; at++) {
		if (*at < '0' || *at > '9')
			return -1;
		int64 digit = *at - '0';
		// Tests before multiplying, as signed overflow is undefined. At 922337203685477580 a next
		// digit of 7 still fits and gives INT64_MAX, while 8 is refused.
		if (number > (INT64_MAX - digit) / 10)
			return -1;
		number = number * 10 + digit;
	}
	return number;
}

std::vector<std::pair<std::string, type_code>>
ShelfStore::AllNames() const
{
	std::vector<std::pair<std::string, type_code>> names;
	if (fSet == nullptr)
		return names;
	_PREFDataIterator* cookie = nullptr;
	char name[B_FILE_NAME_LENGTH];
	type_code type;
	while (PREFListData(fSet, &cookie, name, sizeof(name), &type) == B_OK)
		names.emplace_back(name, type);
	if (cookie != nullptr)
		PREFDisposeDataCookie(nullptr, cookie);
	return names;
}

std::vector<std::string>
ShelfStore::Names(bool archivesOnly) const
{
	std::vector<std::pair<int64, std::string>> numbered;
	for (const auto& [name, type] : AllNames()) {
		int64 number = NumberOf(name.c_str());
		if ((!archivesOnly || type == B_MESSAGE_TYPE) && number > 0)
			numbered.emplace_back(number, name);
	}
	// Pairs compare by number first, so "replicant 10" follows "replicant 9"; sorting the names as
	// text would put it before.
	std::sort(numbered.begin(), numbered.end());
	std::vector<std::string> names;
	for (const auto& entry : numbered)
		names.push_back(entry.second);
	return names;
}

std::vector<std::string>
ShelfStore::UnreadableNames() const
{
	std::vector<std::string> names;
	size_t prefix = strlen(kEntryPrefix);
	for (const auto& entry : AllNames()) {
		const std::string& name = entry.first;
		if (name.compare(0, prefix, kEntryPrefix) == 0 && NumberOf(name.c_str()) < 0)
			names.push_back(name);
	}
	return names;
}

std::vector<ShelfStore::Entry>
ShelfStore::Entries() const
{
	std::vector<Entry> entries;
	for (const std::string& name : Names(true)) {
		const void* data = nullptr;
		ssize_t size = 0;
		type_code type = 0;
		if (PREFGetData(fSet, name.c_str(), &data, &size, &type) != B_OK || size < 0)
			continue;
		const char* bytes = static_cast<const char*>(data);
		// The bytes are copied, so an entry does not depend on the set's own buffer.
		entries.push_back(Entry{name, std::vector<char>(bytes, bytes + size)});
	}
	return entries;
}

status_t
ShelfStore::Add(const void* archive, size_t size, std::string* name)
{
	if (fSet == nullptr)
		return B_NO_INIT;
	// A name in use by an entry of any type is not taken again, and one
	// whose number cannot be read never matches a name made here.
	int64 highest = 0;
	// With 1, 2 and 5 in use the next is 6: gaps are not filled, but once 5 is removed the next is
	// 3.
	for (const std::string& existing : Names(false))
		highest = std::max(highest, NumberOf(existing.c_str()));
	if (highest == INT64_MAX)
		return B_BAD_INDEX;
	std::string newName = kEntryPrefix + std::to_string(highest + 1);
	status_t status = Replace(newName, archive, size);
	// On failure the caller's name stays as it was, so ShelfWindow::Keep will try Add again for
	// that replicant.
	if (status == B_OK)
		*name = newName;
	return status;
}

status_t
ShelfStore::Replace(const std::string& name, const void* archive, size_t size)
{
	if (fSet == nullptr)
		return B_NO_INIT;
	if (archive == nullptr || size == 0)
		return B_BAD_VALUE;
	status_t status = PREFSetData(fSet, name.c_str(), archive, (ssize_t)size, B_MESSAGE_TYPE);
	// PREFSetData changes the set in memory; this call writes it out.
	if (status == B_OK)
		status = PREFSaveSet(fSet);
	return status;
}

status_t
ShelfStore::Remove(const std::string& name)
{
	if (fSet == nullptr)
		return B_NO_INIT;
	status_t status = PREFDelete(fSet, name.c_str());
	if (status == B_OK)
		status = PREFSaveSet(fSet);
	return status;
}

bool
ShelfStore::SavedFrame(BRect* frame) const
{
	if (fSet == nullptr)
		return false;
	const void* data = nullptr;
	ssize_t size = 0;
	type_code type = 0;
	// The size must match before the copy below, or it could read past the stored data. The
	// coordinates themselves are not checked here.
	if (PREFGetData(fSet, kFrameEntry, &data, &size, &type) != B_OK || type != B_RECT_TYPE
		|| data == nullptr || size != (ssize_t)sizeof(BRect))
		return false;
	memcpy(frame, data, sizeof(BRect));
	return true;
}

status_t
ShelfStore::SaveFrame(BRect frame)
{
	if (fSet == nullptr)
		return B_NO_INIT;
	status_t status = PREFSetData(fSet, kFrameEntry, &frame, (ssize_t)sizeof frame, B_RECT_TYPE);
	if (status == B_OK)
		status = PREFSaveSet(fSet);
	return status;
}
