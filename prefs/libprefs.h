/*
 * The preferences store: per-application settings sets kept in files below
 * the user's and the common settings directories.
 *
 * A client opens a handle for its application name with PREFInit, loads
 * named sets through it with PREFLoadSet, reads and changes entries with
 * PREFGetData, PREFSetData and PREFDelete, writes a set back with
 * PREFSaveSet, and releases sets with PREFDisposeSet and the handle with
 * PREFShutdown. Every status is B_OK (0) or negative.
 *
 * The documentation of each entry point is with its declaration below.
 */
#ifndef VISTREL_LIBPREFS_H
#define VISTREL_LIBPREFS_H

#include <SupportDefs.h>

#ifdef __cplusplus
class BMessage;
#else
typedef struct BMessage BMessage;
#endif

/* The store's own status codes. */
#define PREF_NOT_FOUND ((status_t)0xa0b00000)
#define PREF_PATH_TOO_LONG ((status_t)0xa0b00001)
#define PREF_NOT_INITIALIZED ((status_t)0xa0b00002)
#define PREF_IN_USE ((status_t)0xa0b00005)

/* Records, held by callers as opaque pointers. */
typedef struct _PREFHandle _PREFHandle;
typedef struct _PREFSet _PREFSet;
typedef struct _PREFTransaction _PREFTransaction;
typedef struct _PREFSetIterator _PREFSetIterator;
typedef struct _PREFDataIterator _PREFDataIterator;

typedef void (*_PREFListenCallback)(_PREFSet* set, void* data);

#ifdef __cplusplus
extern "C" {
#endif

/* Time between two looks of a change listener at its file, in microseconds. */
extern bigtime_t POLL_INTERVAL;

const char* PREFVersion(int32* first, int32* second);
status_t PREFInit(const char* appName, _PREFHandle** handle);
status_t PREFShutdown(_PREFHandle* handle);
status_t PREFRemoveApp(_PREFHandle* handle);

status_t PREFBeginTransaction(_PREFSet* set, _PREFTransaction** transaction);
status_t PREFEndTransaction(_PREFTransaction* transaction);

status_t PREFLoadSet(_PREFHandle* handle, const char* setName, bool user, _PREFSet** set);
status_t PREFSaveSet(_PREFSet* set);
status_t PREFReloadSet(_PREFSet* set);
status_t PREFDisposeSet(_PREFSet** set);
status_t PREFRemoveSet(_PREFSet* set);

status_t PREFSetData(_PREFSet* set, const char* name, const void* data, ssize_t size,
	type_code type);
status_t PREFDelete(_PREFSet* set, const char* name);
status_t PREFGetData(_PREFSet* set, const char* name, const void** data, ssize_t* size,
	type_code* type);
BMessage* PREFGetMessage(_PREFSet* set);

status_t PREFListApplications(_PREFHandle* handle, bool user, _PREFSetIterator** cookie,
	char* name, int32 size);
status_t PREFDisposeApplicationCookie(void* unused, _PREFSetIterator* cookie);
status_t PREFListSets(_PREFHandle* handle, bool user, _PREFSetIterator** cookie, char* name,
	int32 size);
status_t PREFDisposeSetCookie(void* unused, _PREFSetIterator* cookie);
status_t PREFListData(_PREFSet* set, _PREFDataIterator** cookie, char* name, int32 size,
	type_code* type);
status_t PREFDisposeDataCookie(void* unused, _PREFDataIterator* cookie);

status_t PREFListen(_PREFSet* set, _PREFListenCallback callback, void* data);

#ifdef __cplusplus
}
#endif

#endif
