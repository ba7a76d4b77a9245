#include "ShelfStore.h"

#include "libprefs.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

ShelfStore::~ShelfStore()
{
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
	fOpenStatus = fHandle != nullptr ? B_OK : PREFInit(kApplicationName, &fHandle);
	if (fOpenStatus != B_OK) {
		fHandle = nullptr;
		return fOpenStatus;
	}
	fOpenStatus = TSetMender::Load(fHandle, kApplicationName, kSetName, true, &fSet, &fOpened);
	if (fOpenStatus != B_OK)
		fSet = nullptr;
	return fOpenStatus;
}

std::string
ShelfStore::OpenReport() const
{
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
	if (strncmp(name, kEntryPrefix, prefix) != 0 || name[prefix] < '1' || name[prefix] > '9')
		return -1;
	char* end = nullptr;
	long long number = strtoll(name + prefix, &end, 10);
	return *end == '\0' && number > 0 ? (int64)number : -1;
}

std::vector<std::string>
ShelfStore::Names(bool archivesOnly) const
{
	std::vector<std::string> names;
	if (fSet == nullptr)
		return names;
	_PREFDataIterator* cookie = nullptr;
	char name[B_FILE_NAME_LENGTH];
	type_code type;
	while (PREFListData(fSet, &cookie, name, sizeof(name), &type) == B_OK) {
		if ((!archivesOnly || type == B_MESSAGE_TYPE) && NumberOf(name) > 0)
			names.push_back(name);
	}
	if (cookie != nullptr)
		PREFDisposeDataCookie(nullptr, cookie);
	std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
		return NumberOf(a.c_str()) < NumberOf(b.c_str());
	});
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
		entries.push_back(Entry{name, std::vector<char>(bytes, bytes + size)});
	}
	return entries;
}

status_t
ShelfStore::Add(const void* archive, size_t size, std::string* name)
{
	if (fSet == nullptr)
		return B_NO_INIT;
	// A name in use by an entry of any type is not taken again.
	int64 highest = 0;
	for (const std::string& existing : Names(false))
		highest = std::max(highest, NumberOf(existing.c_str()));
	std::string newName = kEntryPrefix + std::to_string(highest + 1);
	status_t status = Replace(newName, archive, size);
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
