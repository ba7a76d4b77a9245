// An external preferences add-on as someone might write one from the list
// of 22 entry points alone, built as "libprefs.so" for prefsctl's tests. It
// keeps records of its own and files of its own, in a layout and a format
// that are not the store's:
//
//     $ADDON_STORE_ROOT/<user|common>/<application>/<set>
//
// with every byte of the names other than letters, digits, '-' and '_'
// written as '%' and two hex digits, and each set file holding "ADDN" and
// then the set's flattened message. A file that does not begin so, or whose
// message does not unflatten, is damaged: its loads give B_BAD_DATA.
//
// Built with ADDON_LACKING it lacks PREFRemoveApp and PREFRemoveSet, and
// the store then serves every call itself.
//
// Thread rules: one mutex guards every record; the calls hold it for their
// whole run, files included.
#include "Message.h"
#include "libprefs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Opens every set file and lets ReadSet tell a set from some other file. The array's terminating
// null is not written, so the message starts at byte 4.
const char kMagic[] = "ADDN";
const size_t kMagicSize = 4;

// One record per application name, shared by every PREFInit of that name. holders counts those
// calls, and the record goes when PREFShutdown brings it to 0.
struct Handle {
	std::string app;
	int32 holders = 1;
};

// One record per handle, tree and set name, so holders of the same set share one message and see
// each other's unsaved changes. The handle is borrowed: FreeHandle frees a handle's sets before
// the handle itself.
struct Set {
	Handle* handle = nullptr;
	bool user = true;
	std::string name;
	std::string path;
	BMessage message;
	int32 holders = 1;
};

// fd carries the file lock for as long as it stays open.
struct Transaction {
	Set* set;
	int fd;
};

// A snapshot of names taken at the first call of a listing; next is the index of the name to hand
// out.
struct Listing {
	std::vector<std::string> names;
	size_t next = 0;
};

std::mutex sLock;
// These two lists own the records, and being in them is what makes a caller's pointer valid. The
// helpers below that use them expect sLock to be held already.
std::vector<Handle*> sHandles;
std::vector<Set*> sSets;

// Makes one path component of any name: "a/b.c" becomes "a%2fb%2ec", so neither a slash nor a dot
// in a name can lead to another directory.
std::string
Escape(const std::string& name)
{
	std::string escaped;
	// The byte must be unsigned: a negative char would be widened to eight hex digits and cut to
	// "%ff", and different names would then share a file.
	for (unsigned char c : name) {
		if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
			|| c == '_') {
			escaped += (char)c;
		} else {
			char hex[4];
			snprintf(hex, sizeof(hex), "%%%02x", c);
			escaped += hex;
		}
	}
	return escaped;
}

std::string
Unescape(const std::string& name)
{
	std::string plain;
	for (size_t i = 0; i < name.size(); i++) {
		// Needs two characters after the '%': in "%2e" i + 2 is 2, below the size of 3, while a
		// '%' nearer the end is kept as it is.
		if (name[i] == '%' && i + 2 < name.size()) {
			plain += (char)strtol(name.substr(i + 1, 2).c_str(), nullptr, 16);
			i += 2;
		} else {
			plain += name[i];
		}
	}
	return plain;
}

std::string
TreeDirectory(bool user)
{
	const char* root = getenv("ADDON_STORE_ROOT");
	return std::string(root != nullptr ? root : "/nonexistent") + (user ? "/user" : "/common");
}

std::string
AppDirectory(const Handle* handle, bool user)
{
	return TreeDirectory(user) + "/" + Escape(handle->app);
}

// Must come right after the failing call, before anything else can change errno. PREFLoadSet
// depends on ENOENT having a status of its own, as that is what makes it create a set.
status_t
ErrnoStatus()
{
	return errno == ENOENT ? B_ENTRY_NOT_FOUND
		: errno == EACCES  ? B_PERMISSION_DENIED
						   : B_IO_ERROR;
}

// Reads a set's file into its message.
status_t
ReadSet(Set* set)
{
	int fd = open(set->path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return ErrnoStatus();
	std::string bytes;
	char buffer[4096];
	ssize_t got;
	while ((got = read(fd, buffer, sizeof(buffer))) > 0)
		bytes.append(buffer, (size_t)got);
	close(fd);
	if (bytes.size() < kMagicSize || bytes.compare(0, kMagicSize, kMagic) != 0)
		return B_BAD_DATA;
	// Unflattened into a local message first, so that a failed read leaves the set's present
	// entries as they were.
	BMessage message;
	if (message.Unflatten(bytes.data() + kMagicSize, (ssize_t)(bytes.size() - kMagicSize)) != B_OK)
		return B_BAD_DATA;
	set->message = message;
	return B_OK;
}

// Writes a set's file whole, through a file beside it.
status_t
WriteSet(Set* set)
{
	ssize_t size = set->message.FlattenedSize();
	if (size < 0)
		return B_NO_MEMORY;
	std::string bytes(kMagic, kMagicSize);
	// The message goes straight into the string behind the magic: a flattened size of 100 gives
	// 104 bytes, with the message from index 4.
	bytes.resize(kMagicSize + (size_t)size);
	if (set->message.Flatten(&bytes[kMagicSize], size) != B_OK)
		return B_NO_MEMORY;
	std::string temporary = set->path + ".new";
	int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		return ErrnoStatus();
	bool written = write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
	close(fd);
	// The rename puts the new file in place in one step, so a reader opens either the old contents
	// or the new. A short write counts as a failure and leaves the old file alone.
	if (!written || rename(temporary.c_str(), set->path.c_str()) != 0) {
		unlink(temporary.c_str());
		return B_IO_ERROR;
	}
	return B_OK;
}

// The set must be in sSets, since erasing the end iterator is undefined. Frees it whatever its
// holders count says.
void
FreeSet(Set* set)
{
	sSets.erase(std::find(sSets.begin(), sSets.end(), set));
	delete set;
}

void
FreeHandle(Handle* handle)
{
	// Walks a copy, because FreeSet erases from sSets and would invalidate the loop's iterators.
	std::vector<Set*> sets = sSets;
	for (Set* set : sets) {
		if (set->handle == handle)
			FreeSet(set);
	}
	sHandles.erase(std::find(sHandles.begin(), sHandles.end(), handle));
	delete handle;
}

// Compares addresses only and never follows the pointer, so a null or already freed handle can be
// asked about too. AsSet does the same for sets.
bool
IsHandle(_PREFHandle* handle)
{
	return std::find(sHandles.begin(), sHandles.end(), reinterpret_cast<Handle*>(handle))
		!= sHandles.end();
}

Set*
AsSet(_PREFSet* set)
{
	Set* record = reinterpret_cast<Set*>(set);
	return std::find(sSets.begin(), sSets.end(), record) != sSets.end() ? record : nullptr;
}

// The unescaped names of a directory's files or directories, sorted.
std::vector<std::string>
Names(const std::string& directory, bool directories)
{
	std::vector<std::string> names;
	DIR* dir = opendir(directory.c_str());
	if (dir == nullptr)
		return names;
	while (struct dirent* entry = readdir(dir)) {
		std::string name = entry->d_name;
		struct stat info;
		// Skips WriteSet's temporary files. No set is hidden by this, as Escape writes a dot as
		// "%2e" and a set called "a.new" is stored as "a%2enew".
		if (name == "." || name == ".." || name.ends_with(".new")
			|| stat((directory + "/" + name).c_str(), &info) != 0
			|| S_ISDIR(info.st_mode) != directories)
			continue;
		names.push_back(Unescape(name));
	}
	closedir(dir);
	std::sort(names.begin(), names.end());
	return names;
}

// Steps through a listing kept behind the cookie. A null cookie collects the names; with "a" and
// "b", two calls return them and the third gives PREF_NOT_FOUND. The listing remains until the
// caller disposes of the cookie, and a name too long for the buffer is cut to size - 1 bytes.
status_t
NextName(std::vector<std::string> (*collect)(Handle*, bool), _PREFHandle* handle, bool user,
	_PREFSetIterator** cookie, char* name, int32 size)
{
	if (!IsHandle(handle) || cookie == nullptr || name == nullptr || size <= 0)
		return B_BAD_VALUE;
	if (*cookie == nullptr) {
		Listing* listing = new Listing;
		listing->names = collect(reinterpret_cast<Handle*>(handle), user);
		*cookie = reinterpret_cast<_PREFSetIterator*>(listing);
	}
	Listing* listing = reinterpret_cast<Listing*>(*cookie);
	if (listing->next >= listing->names.size())
		return PREF_NOT_FOUND;
	snprintf(name, (size_t)size, "%s", listing->names[listing->next++].c_str());
	return B_OK;
}

} // namespace

extern "C" {

const char*
PREFVersion(int32* first, int32* second)
{
	if (first != nullptr)
		*first = 1;
	if (second != nullptr)
		*second = 0;
	return "prefsctl's stand-in add-on 1.0";
}

status_t
PREFInit(const char* appName, _PREFHandle** handle)
{
	if (appName == nullptr || handle == nullptr)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> lock(sLock);
	for (Handle* open : sHandles) {
		if (open->app == appName) {
			open->holders++;
			*handle = reinterpret_cast<_PREFHandle*>(open);
			return B_OK;
		}
	}
	Handle* made = new Handle{appName};
	sHandles.push_back(made);
	*handle = reinterpret_cast<_PREFHandle*>(made);
	return B_OK;
}

status_t
PREFShutdown(_PREFHandle* handle)
{
	std::lock_guard<std::mutex> lock(sLock);
	if (!IsHandle(handle))
		return PREF_NOT_FOUND;
	Handle* record = reinterpret_cast<Handle*>(handle);
	if (--record->holders == 0)
		FreeHandle(record);
	return B_OK;
}

status_t
PREFLoadSet(_PREFHandle* handle, const char* setName, bool user, _PREFSet** set)
{
	if (set == nullptr || setName == nullptr || setName[0] == '\0')
		return B_BAD_VALUE;
	*set = nullptr;
	std::lock_guard<std::mutex> lock(sLock);
	if (!IsHandle(handle))
		return B_BAD_VALUE;
	Handle* owner = reinterpret_cast<Handle*>(handle);
	// A set already loaded is shared as it stands in memory, without reading its file again;
	// PREFReloadSet does that.
	for (Set* loaded : sSets) {
		if (loaded->handle == owner && loaded->user == user && loaded->name == setName) {
			loaded->holders++;
			*set = reinterpret_cast<_PREFSet*>(loaded);
			return B_OK;
		}
	}
	std::string directory = AppDirectory(owner, user);
	Set* made = new Set;
	made->handle = owner;
	made->user = user;
	made->name = setName;
	made->path = directory + "/" + Escape(setName);
	// Listed before the file is read, because the failure path below uses FreeSet, which needs to
	// find it in sSets.
	sSets.push_back(made);
	status_t status = ReadSet(made);
	// Only a missing file is created. A damaged one gives B_BAD_DATA and is not overwritten.
	if (status == B_ENTRY_NOT_FOUND) {
		// A set that is not there yet is made, as the store makes it.
		std::string tree = TreeDirectory(user);
		// Made from the top down, as mkdir makes one level only: for "/srv/t/user" first "/srv/t",
		// then the tree, then the application. The results are ignored since the directories may
		// exist already; if one is truly lacking, WriteSet fails to open its file.
		mkdir(tree.substr(0, tree.rfind('/')).c_str(), 0755);
		mkdir(tree.c_str(), 0755);
		mkdir(directory.c_str(), 0755);
		status = WriteSet(made);
	}
	if (status != B_OK) {
		FreeSet(made);
		return status;
	}
	*set = reinterpret_cast<_PREFSet*>(made);
	return B_OK;
}

status_t
PREFSaveSet(_PREFSet* set)
{
	std::lock_guard<std::mutex> lock(sLock);
	Set* record = AsSet(set);
	return record != nullptr ? WriteSet(record) : B_BAD_VALUE;
}

status_t
PREFReloadSet(_PREFSet* set)
{
	std::lock_guard<std::mutex> lock(sLock);
	Set* record = AsSet(set);
	return record != nullptr ? ReadSet(record) : B_BAD_VALUE;
}

status_t
PREFDisposeSet(_PREFSet** set)
{
	std::lock_guard<std::mutex> lock(sLock);
	Set* record = set != nullptr ? AsSet(*set) : nullptr;
	if (record == nullptr)
		return B_BAD_VALUE;
	// The caller's pointer is cleared only when the last holder lets go; until then the record
	// lives on for the others.
	if (--record->holders == 0) {
		FreeSet(record);
		*set = nullptr;
	}
	return B_OK;
}

status_t
PREFSetData(_PREFSet* set, const char* name, const void* data, ssize_t size, type_code type)
{
	std::lock_guard<std::mutex> lock(sLock);
	Set* record = AsSet(set);
	if (record == nullptr || name == nullptr)
		return B_BAD_VALUE;
	// AddData appends to a name that is already there, so the old entry goes first; its absence is
	// no error. The change stays in memory until PREFSaveSet.
	record->message.RemoveName(name);
	return record->message.AddData(name, type, data, size);
}

status_t
PREFDelete(_PREFSet* set, const char* name)
{
	std::lock_guard<std::mutex> lock(sLock);
	Set* record = AsSet(set);
	if (record == nullptr || name == nullptr)
		return B_BAD_VALUE;
	return record->message.RemoveName(name);
}

status_t
PREFGetData(_PREFSet* set, const char* name, const void** data, ssize_t* size, type_code* type)
{
	std::lock_guard<std::mutex> lock(sLock);
	Set* record = AsSet(set);
	if (record == nullptr || name == nullptr || data == nullptr || size == nullptr
		|| type == nullptr)
		return B_BAD_VALUE;
	if (record->message.GetInfo(name, type) != B_OK)
		return PREF_NOT_FOUND;
	// Hands out a pointer into the message, not a copy, so it holds only until the entry is
	// changed, the set reloaded or the record freed. Index 0 is the first value under the name.
	return record->message.FindData(name, *type, 0, data, size);
}

// Gives the record's own message: what the caller changes in it is what PREFSaveSet writes. It
// goes with the set.
BMessage*
PREFGetMessage(_PREFSet* set)
{
	std::lock_guard<std::mutex> lock(sLock);
	Set* record = AsSet(set);
	return record != nullptr ? &record->message : nullptr;
}

status_t
PREFListApplications(_PREFHandle* handle, bool user, _PREFSetIterator** cookie, char* name,
	int32 size)
{
	std::lock_guard<std::mutex> lock(sLock);
	// The lambda captures nothing, which lets it convert to the plain function pointer NextName
	// takes.
	return NextName([](Handle*, bool tree) { return Names(TreeDirectory(tree), true); }, handle,
		user, cookie, name, size);
}

// A null cookie, from a listing never begun, is fine, as deleting null does nothing.
status_t
PREFDisposeApplicationCookie(void*, _PREFSetIterator* cookie)
{
	delete reinterpret_cast<Listing*>(cookie);
	return B_OK;
}

status_t
PREFListSets(_PREFHandle* handle, bool user, _PREFSetIterator** cookie, char* name, int32 size)
{
	std::lock_guard<std::mutex> lock(sLock);
	return NextName([](Handle* owner,
						bool tree) { return Names(AppDirectory(owner, tree), false); },
		handle, user, cookie, name, size);
}

status_t
PREFDisposeSetCookie(void*, _PREFSetIterator* cookie)
{
	delete reinterpret_cast<Listing*>(cookie);
	return B_OK;
}

status_t
PREFBeginTransaction(_PREFSet* set, _PREFTransaction** transaction)
{
	std::lock_guard<std::mutex> lock(sLock);
	Set* record = AsSet(set);
	if (record == nullptr || transaction == nullptr)
		return B_BAD_VALUE;
	// The set must have its file by now, which PREFLoadSet sees to. Reading access is enough for
	// flock, which waits while another open of the file holds the lock.
	int fd = open(record->path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return ErrnoStatus();
	flock(fd, LOCK_EX);
	*transaction = reinterpret_cast<_PREFTransaction*>(new Transaction{record, fd});
	return B_OK;
}

status_t
PREFEndTransaction(_PREFTransaction* transaction)
{
	Transaction* record = reinterpret_cast<Transaction*>(transaction);
	if (record == nullptr)
		return B_BAD_VALUE;
	// Closing the descriptor releases the lock. Nothing is saved here, so PREFSaveSet has to come
	// before.
	close(record->fd);
	delete record;
	return B_OK;
}

status_t
PREFListen(_PREFSet*, _PREFListenCallback, void*)
{
	return B_UNSUPPORTED;
}

status_t
PREFListData(_PREFSet* set, _PREFDataIterator** cookie, char* name, int32 size, type_code* type)
{
	std::lock_guard<std::mutex> lock(sLock);
	Set* record = AsSet(set);
	if (record == nullptr || cookie == nullptr || name == nullptr || size <= 0 || type == nullptr)
		return B_BAD_VALUE;
	// The cookie is the index of the next entry, one more than it.
	intptr_t next = reinterpret_cast<intptr_t>(*cookie);
	// Points at the name inside the message, so it is copied out before the lock is released. The
	// index runs over the live message, unlike NextName's snapshot.
	char* found = nullptr;
	status_t status = record->message.GetInfo(B_ANY_TYPE, (int32)next, &found, type);
	if (status != B_OK)
		return status;
	snprintf(name, (size_t)size, "%s", found);
	*cookie = reinterpret_cast<_PREFDataIterator*>(next + 1);
	return B_OK;
}

// The data cookie is a number cast to a pointer, so there is nothing to free.
status_t
PREFDisposeDataCookie(void*, _PREFDataIterator*)
{
	return B_OK;
}

#ifndef ADDON_LACKING

status_t
PREFRemoveSet(_PREFSet* set)
{
	std::lock_guard<std::mutex> lock(sLock);
	Set* record = AsSet(set);
	if (record == nullptr)
		return B_BAD_VALUE;
	// Another holder would be left with a freed record, so the removal is refused until the caller
	// is the only one.
	if (record->holders > 1)
		return PREF_IN_USE;
	status_t status = unlink(record->path.c_str()) == 0 ? B_OK : ErrnoStatus();
	// The record goes even when the unlink failed; the caller's pointer is dead after either
	// result.
	FreeSet(record);
	return status;
}

status_t
PREFRemoveApp(_PREFHandle* handle)
{
	std::lock_guard<std::mutex> lock(sLock);
	if (!IsHandle(handle))
		return PREF_NOT_FOUND;
	Handle* record = reinterpret_cast<Handle*>(handle);
	if (record->holders > 1)
		return PREF_IN_USE;
	status_t status = B_OK;
	for (bool user : {true, false}) {
		std::string directory = AppDirectory(record, user);
		for (const std::string& set : Names(directory, false)) {
			// Names gives unescaped names, so each is escaped again to reach its file. A failure
			// does not stop the loop, and the first one is what the caller gets.
			if (unlink((directory + "/" + Escape(set)).c_str()) != 0 && status == B_OK)
				status = ErrnoStatus();
		}
		// Removes the directory only if it is empty; it may also not exist in this tree, so the
		// result is not looked at.
		rmdir(directory.c_str());
	}
	// Frees the application's loaded sets along with the handle, so pointers to them end here too.
	FreeHandle(record);
	return status;
}

#endif

} // extern "C"
