// A stand-in for an external preferences add-on, built as "libprefs.so". It
// serves nothing: every entry point appends "<tag>:<name>" to the file named
// by $PREFS_ADDON_LOG and answers with a fixed success. Built with
// ADDON_PARTIAL it lacks PREFRemoveApp and PREFRemoveSet.
#include "libprefs.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef ADDON_TAG
#define ADDON_TAG "addon"
#endif

namespace {

// Only the addresses of these four matter: cast to the opaque types, they serve as non-null
// results. Nothing may be read through them as a handle, set, transaction or iterator.
int sHandle;
int sSet;
int sTransaction;
int sCookie;

// Opens and closes the log on each call, so no descriptor stays open between calls. O_APPEND puts
// every line at the end of the file, also when several processes or add-ons share it. Without the
// variable, or when the file can't be opened, the call goes unrecorded and its answer stays the
// same.
void
Record(const char* what)
{
	const char* log = getenv("PREFS_ADDON_LOG");
	if (log == nullptr)
		return;
	int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
	if (fd < 0)
		return;
	char line[256];
	// Counts the tag, the colon, the name and the newline, but not the terminating zero. With the
	// tag "addon", "PREFInit" gives 6 + 8 + 1 = 15 bytes, and the strict comparison below keeps a
	// sixteenth free for the zero.
	size_t length = strlen(ADDON_TAG ":") + strlen(what) + 1;
	if (length < sizeof(line)) {
		strcpy(line, ADDON_TAG ":");
		strcat(line, what);
		strcat(line, "\n");
		ssize_t ignored = write(fd, line, length);
		(void)ignored;
	}
	close(fd);
}

// Whether a call of PREFVersion made from inside this add-on reaches this
// add-on's own code rather than a definition of the same name elsewhere.
bool
OwnCallsStayHere()
{
	// dli_fbase is the load address of the object that contains an address. Record has internal
	// linkage, so its address is in this library; PREFVersion is exported, so the dynamic linker
	// may bind it to another object's definition. Equal bases mean that it did not.
	Dl_info called;
	Dl_info here;
	return dladdr(reinterpret_cast<void*>(&PREFVersion), &called) != 0
		&& dladdr(reinterpret_cast<void*>(&Record), &here) != 0
		&& called.dli_fbase == here.dli_fbase;
}

}

extern "C" {

const char*
PREFVersion(int32* first, int32* second)
{
	Record("PREFVersion");
	if (first != nullptr)
		*first = 7;
	if (second != nullptr)
		*second = 3;
	// The literals join at compile time, so the text tells builds with different tags apart: the
	// default gives "test add-on addon".
	return "test add-on " ADDON_TAG;
}

status_t
PREFInit(const char*, _PREFHandle** handle)
{
	Record("PREFInit");
	// Init therefore leaves two lines in the log, its own name and then the outcome of the binding
	// check.
	Record(OwnCallsStayHere() ? "own-calls-stay" : "own-calls-leave");
	*handle = reinterpret_cast<_PREFHandle*>(&sHandle);
	return B_OK;
}

status_t
PREFShutdown(_PREFHandle*)
{
	Record("PREFShutdown");
	return B_OK;
}

status_t
PREFBeginTransaction(_PREFSet*, _PREFTransaction** transaction)
{
	Record("PREFBeginTransaction");
	*transaction = reinterpret_cast<_PREFTransaction*>(&sTransaction);
	return B_OK;
}

status_t
PREFEndTransaction(_PREFTransaction*)
{
	Record("PREFEndTransaction");
	return B_OK;
}

status_t
PREFLoadSet(_PREFHandle*, const char*, bool, _PREFSet** set)
{
	Record("PREFLoadSet");
	*set = reinterpret_cast<_PREFSet*>(&sSet);
	return B_OK;
}

status_t
PREFSaveSet(_PREFSet*)
{
	Record("PREFSaveSet");
	return B_OK;
}

status_t
PREFReloadSet(_PREFSet*)
{
	Record("PREFReloadSet");
	return B_OK;
}

status_t
PREFDisposeSet(_PREFSet** set)
{
	// The caller's variable is cleared, so it no longer names a set after the call.
	Record("PREFDisposeSet");
	*set = nullptr;
	return B_OK;
}

status_t
PREFSetData(_PREFSet*, const char*, const void*, ssize_t, type_code)
{
	Record("PREFSetData");
	return B_OK;
}

status_t
PREFDelete(_PREFSet*, const char*)
{
	Record("PREFDelete");
	return B_OK;
}

status_t
PREFGetData(_PREFSet*, const char*, const void**, ssize_t*, type_code*)
{
	Record("PREFGetData");
	// The output variables stay untouched, so a caller may not use them after this status.
	return PREF_NOT_FOUND;
}

BMessage*
PREFGetMessage(_PREFSet*)
{
	Record("PREFGetMessage");
	return nullptr;
}

status_t
PREFListApplications(_PREFHandle*, bool, _PREFSetIterator** cookie, char*, int32)
{
	// A cookie is handed out even though nothing is listed, which gives the caller something to
	// pass to the matching dispose call.
	Record("PREFListApplications");
	*cookie = reinterpret_cast<_PREFSetIterator*>(&sCookie);
	return PREF_NOT_FOUND;
}

status_t
PREFDisposeApplicationCookie(void*, _PREFSetIterator*)
{
	Record("PREFDisposeApplicationCookie");
	return B_OK;
}

status_t
PREFListSets(_PREFHandle*, bool, _PREFSetIterator** cookie, char*, int32)
{
	Record("PREFListSets");
	*cookie = reinterpret_cast<_PREFSetIterator*>(&sCookie);
	return PREF_NOT_FOUND;
}

status_t
PREFDisposeSetCookie(void*, _PREFSetIterator*)
{
	Record("PREFDisposeSetCookie");
	return B_OK;
}

status_t
PREFListData(_PREFSet*, _PREFDataIterator** cookie, char*, int32, type_code*)
{
	Record("PREFListData");
	*cookie = reinterpret_cast<_PREFDataIterator*>(&sCookie);
	return PREF_NOT_FOUND;
}

status_t
PREFDisposeDataCookie(void*, _PREFDataIterator*)
{
	Record("PREFDisposeDataCookie");
	return B_OK;
}

status_t
PREFListen(_PREFSet*, _PREFListenCallback, void*)
{
	Record("PREFListen");
	return B_OK;
}

#ifndef ADDON_PARTIAL
status_t
PREFRemoveSet(_PREFSet*)
{
	Record("PREFRemoveSet");
	return B_OK;
}

status_t
PREFRemoveApp(_PREFHandle*)
{
	Record("PREFRemoveApp");
	return B_OK;
}
#endif
}
