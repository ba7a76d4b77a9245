// The store's listings: the applications that have a directory in a
// settings tree, the sets of one application, and the entries of one loaded
// set. The first call of a listing takes a snapshot into a new cookie (for
// entries: a cursor into the live message); every call hands out one name.
//
// Thread rules: the three listing calls hold the store lock (fPrefSem) for
// their whole run, the first call's directory walk included. The dispose
// calls take no lock; a cookie is its caller's alone.
#include "PrefsIterators.h"
#include "PrefsPrivate.h"

#include <Directory.h>
#include <Entry.h>
#include <FindDirectory.h>
#include <Message.h>
#include <Path.h>

#include <new>
#include <stdlib.h>
#include <string.h>

static const char kAppDirPrefix[] = "_LP_";
static const size_t kAppDirPrefixLength = sizeof(kAppDirPrefix) - 1;
static const char kCommonDir[] = "(libprefs common)";
static const int32 kRoomStep = 16;

_PREFSetIterator::~_PREFSetIterator()
{
	for (int32 i = 0; i < fCount; i++)
		free(fNames[i]);
	free(fNames);
}

void
_PREFSetIterator::Add(const char* name, int32& room)
{
	if (fCount == room) {
		char** names = (char**)malloc(sizeof(char*) * (fCount + kRoomStep));
		if (names == NULL)
			return;
		if (fCount > 0)
			memcpy(names, fNames, sizeof(char*) * fCount);
		free(fNames);
		fNames = names;
		room = fCount + kRoomStep;
	}
	char* copy = strdup(name);
	if (copy == NULL)
		return;
	fNames[fCount++] = copy;
}

void
_PREFSetIterator::AddItems(BDirectory* directory, const char* basePath, int32& room)
{
	const size_t baseLength = strlen(basePath);
	BEntry entry;
	while (directory->GetNextEntry(&entry, false) == B_OK) {
		if (entry.IsFile()) {
			BPath path;
			if (entry.GetPath(&path) != B_OK || path.Path() == NULL)
				continue;
			const char* name = path.Path();
			if (strncmp(name, basePath, baseLength) == 0 && name[baseLength] == '/')
				name += baseLength + 1;
			Add(name, room);
		} else if (entry.IsDirectory()) {
			BDirectory subdirectory(&entry);
			if (subdirectory.InitCheck() == B_OK)
				AddItems(&subdirectory, basePath, room);
		}
	}
}

static directory_which
_PREFSettingsDirectory(bool user)
{
	return user ? B_USER_SETTINGS_DIRECTORY : B_COMMON_SETTINGS_DIRECTORY;
}

// A negative size would make the cut below write before the buffer, so it
// is refused like a size of 0.
static bool
_PREFBadBuffer(const char* buffer, int32 size)
{
	return buffer == NULL || size <= 0;
}

static status_t
_PREFNextName(_PREFSetIterator* iterator, char* buffer, int32 size)
{
	if (iterator->fIndex >= iterator->fCount)
		return PREF_NOT_FOUND;
	strncpy(buffer, iterator->fNames[iterator->fIndex], size);
	buffer[size - 1] = '\0';
	iterator->fIndex++;
	return B_OK;
}

// A new, empty cookie, and the settings directory of the tree (left
// uninitialised when find_directory fails: the listing is then empty).
static _PREFSetIterator*
_PREFNewIterator(bool user, BPath* settings)
{
	_PREFSetIterator* iterator = new (std::nothrow) _PREFSetIterator;
	if (iterator != NULL && find_directory(_PREFSettingsDirectory(user), settings, true) != B_OK)
		settings->Unset();
	return iterator;
}

static _PREFSetIterator*
_PREFCollectApplications(bool user)
{
	BPath settings;
	_PREFSetIterator* iterator = _PREFNewIterator(user, &settings);
	if (iterator == NULL || settings.InitCheck() != B_OK)
		return iterator;
	int32 room = 0;
	BDirectory directory(settings.Path());
	BEntry entry;
	while (directory.InitCheck() == B_OK && directory.GetNextEntry(&entry, false) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		if (!entry.IsDirectory() || entry.GetName(name) != B_OK)
			continue;
		if (strncmp(name, kAppDirPrefix, kAppDirPrefixLength) == 0)
			iterator->Add(name + kAppDirPrefixLength, room);
	}
	return iterator;
}

static _PREFSetIterator*
_PREFCollectSets(_PREFHandle* handle, bool user)
{
	BPath base;
	_PREFSetIterator* iterator = _PREFNewIterator(user, &base);
	if (iterator == NULL || base.InitCheck() != B_OK)
		return iterator;

	size_t length = kAppDirPrefixLength + strlen(handle->fName) + 1;
	char* appDir = (char*)malloc(length);
	if (appDir == NULL)
		return iterator;
	strcpy(appDir, kAppDirPrefix);
	strcat(appDir, handle->fName);
	status_t status = base.Append(appDir);
	free(appDir);
	if (status == B_OK && !user)
		status = base.Append(kCommonDir);
	if (status != B_OK)
		return iterator;

	BDirectory directory(base.Path());
	int32 room = 0;
	if (directory.InitCheck() == B_OK)
		iterator->AddItems(&directory, base.Path(), room);
	return iterator;
}

status_t
PREFListApplications(_PREFHandle* handle, bool user, _PREFSetIterator** cookie, char* name,
	int32 size)
{
	PREF_FORWARD(PREFListApplications, handle, user, cookie, name, size);
	if (acquire_sem(_PREFStoreSem()) != B_OK)
		return PREF_NOT_INITIALIZED;

	status_t status;
	if (handle == NULL || cookie == NULL || _PREFBadBuffer(name, size)) {
		status = B_BAD_VALUE;
	} else {
		if (*cookie == NULL)
			*cookie = _PREFCollectApplications(user);
		status = *cookie != NULL ? _PREFNextName(*cookie, name, size) : B_NO_MEMORY;
	}
	release_sem(_PREFStoreSem());
	return status;
}

status_t
PREFListSets(_PREFHandle* handle, bool user, _PREFSetIterator** cookie, char* name, int32 size)
{
	PREF_FORWARD(PREFListSets, handle, user, cookie, name, size);
	if (handle == NULL || cookie == NULL || _PREFBadBuffer(name, size))
		return B_BAD_VALUE;
	if (acquire_sem(_PREFStoreSem()) != B_OK)
		return PREF_NOT_INITIALIZED;

	if (*cookie == NULL)
		*cookie = _PREFCollectSets(handle, user);
	status_t status = *cookie != NULL ? _PREFNextName(*cookie, name, size) : B_NO_MEMORY;
	release_sem(_PREFStoreSem());
	return status;
}

status_t
PREFListData(_PREFSet* set, _PREFDataIterator** cookie, char* name, int32 size, type_code* type)
{
	PREF_FORWARD(PREFListData, set, cookie, name, size, type);
	if (set == NULL || cookie == NULL || _PREFBadBuffer(name, size) || type == NULL)
		return B_BAD_VALUE;
	if (acquire_sem(_PREFStoreSem()) != B_OK)
		return PREF_NOT_INITIALIZED;

	status_t status;
	if (*cookie == NULL) {
		*cookie = new (std::nothrow) _PREFDataIterator;
		if (*cookie != NULL)
			(*cookie)->fMessage = set->fMessage;
	}
	_PREFDataIterator* iterator = *cookie;
	if (iterator == NULL) {
		status = B_NO_MEMORY;
	} else if (iterator->fMessage == NULL) {
		status = PREF_NOT_FOUND;
	} else {
		// The index moves on whatever GetInfo says, so a cookie past the end
		// stays past the end.
		int32 index = iterator->fIndex++;
		char* found = NULL;
		int32 count = 0;
		status = iterator->fMessage->GetInfo(B_ANY_TYPE, index, &found, type, &count);
		if (status == B_OK) {
			strncpy(name, found, size);
			name[size - 1] = '\0';
		}
	}
	release_sem(_PREFStoreSem());
	return status;
}

static status_t
_PREFDisposeNames(_PREFSetIterator* cookie)
{
	if (cookie == NULL)
		return B_ERROR;
	delete cookie;
	return B_OK;
}

status_t
PREFDisposeApplicationCookie(void* unused, _PREFSetIterator* cookie)
{
	PREF_FORWARD(PREFDisposeApplicationCookie, unused, cookie);
	return _PREFDisposeNames(cookie);
}

status_t
PREFDisposeSetCookie(void* unused, _PREFSetIterator* cookie)
{
	PREF_FORWARD(PREFDisposeSetCookie, unused, cookie);
	return _PREFDisposeNames(cookie);
}

status_t
PREFDisposeDataCookie(void* unused, _PREFDataIterator* cookie)
{
	PREF_FORWARD(PREFDisposeDataCookie, unused, cookie);
	if (cookie == NULL)
		return B_ERROR;
	delete cookie;
	return B_OK;
}
