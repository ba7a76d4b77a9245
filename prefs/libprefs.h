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
 * Storage
 * -------
 * The user tree lies in the user settings directory ($XDG_CONFIG_HOME, or
 * ~/.config), the common tree in the common settings directory (the first
 * element of $XDG_CONFIG_DIRS, or /etc/xdg):
 *
 *     user:    <user settings>/_LP_<application>/<set name>
 *     common:  <common settings>/_LP_<application>/(libprefs common)/<set name>
 *
 * A set name may contain "/": every part but the last names a directory,
 * made when the set is first loaded. A set file holds a 4-byte length N in
 * host byte order, then N bytes of the set's flattened BMessage; bytes after
 * 4 + N are left from an earlier, longer save and are never read.
 *
 * Locks
 * -----
 * The store has one store lock per process, taken by every call below for a
 * short time (except where a call says otherwise), and one exclusive lock
 * per set file, held by a transaction. A transaction is a set file held
 * open and locked by this process; every read and write of a set file
 * happens inside one. Between processes the file lock is the only
 * coordination: two processes never read or write one set file at the same
 * time. Within a process, the store's own load, save and reload re-enter the
 * transaction that is open on the set, from whichever thread opened it.
 *
 * Threads
 * -------
 * Every entry point may be called from any thread. The handle list and the
 * set records are shared by all threads of a process: two threads that load
 * the same set through the same handle get the same record, and a reload or
 * a change made by one is seen by the other. A caller must not use a handle
 * after its last PREFShutdown, nor a set after the PREFDisposeSet that freed
 * it, the PREFRemoveSet that removed it or the end of its handle, and must
 * not let another thread do so either.
 *
 * Records are opaque: callers hold _PREFHandle, _PREFSet and
 * _PREFTransaction pointers and never look inside.
 *
 * An external add-on named "libprefs.so" offering the same entry points
 * serves every call instead of this code when it is installed where the
 * program's loader finds it, or in a directory of $LIBRARY_PATH; everything
 * said below then describes the store's own code only.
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

/* No such handle, entry, or nothing more to list. */
#define PREF_NOT_FOUND ((status_t)0xa0b00000)
/* A set file's path would not fit in 1024 bytes. */
#define PREF_PATH_TOO_LONG ((status_t)0xa0b00001)
/* The store has no locks: no handle is open in this process. */
#define PREF_NOT_INITIALIZED ((status_t)0xa0b00002)
/* Refused while another holder uses the handle or set. */
#define PREF_IN_USE ((status_t)0xa0b00005)

/* Records, held by callers as opaque pointers. */
typedef struct _PREFHandle _PREFHandle;
typedef struct _PREFSet _PREFSet;
typedef struct _PREFTransaction _PREFTransaction;
typedef struct _PREFSetIterator _PREFSetIterator;
typedef struct _PREFDataIterator _PREFDataIterator;

/* A change listener's callback; see PREFListen. */
typedef void (*_PREFListenCallback)(_PREFSet* set, void* data);

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Time between two looks of a change listener at its file, in microseconds;
 * 9,000,000 (9 seconds) until PREFInit reads the environment variable
 * "POLL_INTERVAL". Written by PREFInit and read by listener threads with
 * relaxed atomic operations; a client that changes it should do the same
 * (__atomic_store_n), or change it before any listener runs.
 */
extern bigtime_t POLL_INTERVAL;

/* ---------------------------------------------------------------------
 * Version and handles
 */

/*
 * PREFVersion: the store's version.
 *   first   out: 124 (may be NULL)
 *   second  out: 120 (may be NULL)
 * Returns the static text "simple libprefs.so version 1.2.4". Takes no
 * lock, works whether or not a handle is open, cannot fail.
 */
const char* PREFVersion(int32* first, int32* second);

/*
 * PREFInit: opens the handle of an application name.
 *   appName  in: the application's name, any bytes but "/" (compared with
 *            strcmp: "App" and "app" are two applications)
 *   handle   out: the handle, or NULL on failure
 * First reads "POLL_INTERVAL" from the environment, at every call and
 * before anything else: a whole number v (strtol, base 10, taken as an
 * unsigned 32-bit number) sets POLL_INTERVAL to v seconds when v <= 3999,
 * v milliseconds when 4000 <= v <= 499,999, v microseconds above; 0 or a
 * text that does not start with a number changes nothing.
 * The first PREFInit of a process (or the first after the last handle went)
 * creates the store's locks. A second PREFInit with the same name returns
 * the same handle and counts one more holder.
 * Returns:
 *   B_OK            *handle is the handle
 *   B_BAD_VALUE     appName contains "/", or appName or handle is NULL
 *   B_NO_MEMORY     the handle or the name's copy cannot be allocated
 *   other negative  a semaphore could not be created or acquired
 * Takes the store lock. Each PREFInit that gave B_OK is matched by one
 * PREFShutdown.
 */
status_t PREFInit(const char* appName, _PREFHandle** handle);

/*
 * PREFShutdown: releases one holder of a handle.
 *   handle  in: a handle from PREFInit
 * When the last holder goes, every set still loaded through the handle is
 * released as by PREFDisposeSet (unsaved changes are lost, open
 * transactions on them are closed) and the handle is freed. When the last
 * handle of the process goes, the store's locks are deleted; threads that
 * wait for them get PREF_NOT_INITIALIZED.
 * Returns:
 *   B_OK                  one holder fewer; the handle may be gone
 *   PREF_NOT_FOUND        the handle is not open (nothing changes)
 *   PREF_NOT_INITIALIZED  no handle is open in this process
 * Takes the store lock. Change listeners of the released sets are stopped
 * and waited for after the lock is released.
 */
status_t PREFShutdown(_PREFHandle* handle);

/*
 * PREFRemoveApp: deletes everything the application has stored and frees
 * its handle.
 *   handle  in: a handle from PREFInit with one holder
 * Releases every set loaded through the handle, empties the application's
 * user directory and then, only if that went well, its common directory
 * "(libprefs common)". The directories themselves stay, empty. Symbolic
 * links inside them are deleted, never followed: nothing outside the two
 * trees is touched. Frees the handle (as the last PREFShutdown would) and,
 * if it was the last, the store's locks.
 * Returns:
 *   B_OK                  the handle is gone, whatever the removal gave
 *   PREF_IN_USE           the handle has more than one holder; nothing
 *                         changes and the caller still holds it
 *   PREF_NOT_FOUND        the handle is not open
 *   PREF_NOT_INITIALIZED  no handle is open in this process
 * Takes the store lock for the whole removal.
 */
status_t PREFRemoveApp(_PREFHandle* handle);

/* ---------------------------------------------------------------------
 * Transactions
 */

/*
 * PREFBeginTransaction: opens and locks a set's file, or re-enters the
 * transaction already open on it.
 *   set          in: a loaded set
 *   transaction  in/out: the caller's transaction variable, NULL for a new
 *                transaction; holds the transaction on B_OK, NULL on
 *                failure
 * The file is created (mode 0666) when missing and never truncated. When
 * another process holds the file, or another thread of this process holds
 * a transaction on the set that the variable does not name, the call
 * sleeps 10,000 to 75,534 microseconds between attempts, without limit,
 * until the file is free. While a client holds a transaction, the store's
 * PREFLoadSet, PREFSaveSet and PREFReloadSet of that set, from any thread,
 * work inside it instead of waiting; PREFDisposeSet, PREFRemoveSet and
 * PREFListen of the set wait until it ends. So a thread that holds a
 * transaction must end it before it disposes of, removes or listens on the
 * set, and should call no other set's functions meanwhile: two processes
 * that each hold a transaction and each save the other's set wait on each
 * other for good.
 * Returns:
 *   B_OK                  the caller holds the transaction
 *   B_BAD_VALUE           set or transaction is NULL
 *   PREF_NOT_INITIALIZED  no handle is open
 *   B_ERROR (-1)          the file cannot be opened (a directory of that
 *                         name, a missing directory, no permission)
 *   B_NO_MEMORY           the record cannot be allocated
 *   other negative        the file system offers no file locks
 * Takes the transaction lock briefly, never the store lock; may be called
 * with or without the store lock held.
 */
status_t PREFBeginTransaction(_PREFSet* set, _PREFTransaction** transaction);

/*
 * PREFEndTransaction: ends one begin of a transaction.
 *   transaction  in: what PREFBeginTransaction left in the variable
 * The last end closes and unlocks the file. Each begin that gave B_OK is
 * matched by one end, before the set is released.
 * Returns:
 *   B_OK                  done
 *   B_BAD_VALUE           transaction is NULL
 *   PREF_NOT_INITIALIZED  no handle is open; nothing changes
 * Takes the transaction lock briefly.
 */
status_t PREFEndTransaction(_PREFTransaction* transaction);

/* ---------------------------------------------------------------------
 * Sets
 */

/*
 * PREFLoadSet: loads a set, or counts one more holder of a loaded one.
 *   handle   in: the application's handle
 *   setName  in: the set's name, relative to the application's directory;
 *            "/" separates directories, a ".." part is refused
 *   user     in: true for the user tree, false for the common tree
 *   set      out: the set, or NULL on failure
 * Builds the path, creating the directories on it (even when the load then
 * fails), and reads the file inside a transaction; a missing file is
 * created empty. Loading the same name in the same tree through one handle
 * gives the same set, counted once more; the file is then not read again.
 * A file shorter than 4 bytes, or shorter than its length says, loads as an
 * empty set.
 * Returns:
 *   B_OK                  *set is the set
 *   B_BAD_VALUE           setName has a ".." part (nothing is created), or
 *                         handle, setName or set is NULL
 *   PREF_PATH_TOO_LONG    the path would not fit in 1024 bytes (nothing is
 *                         created)
 *   B_NOT_A_DIRECTORY     a part of the name is a file
 *   B_ENTRY_NOT_FOUND     a directory of the name cannot be made
 *   B_ERROR (-1)          the file cannot be opened or read (for example a
 *                         directory of that name)
 *   B_NO_MEMORY           out of memory, or the body does not unflatten
 *   PREF_NOT_INITIALIZED  no handle is open
 *   other negative        the settings directory cannot be found or made
 * Takes the store lock, then the file lock; while another process holds
 * the file, the other store calls of this process wait too.
 */
status_t PREFLoadSet(_PREFHandle* handle, const char* setName, bool user, _PREFSet** set);

/*
 * PREFSaveSet: writes a set to its file.
 *   set  in: a loaded set
 * Writes the length and the flattened message at the start of the file in
 * one write, and does not truncate: bytes of an earlier, longer save stay
 * behind and are never read.
 * Returns:
 *   B_OK                  written
 *   B_NO_MEMORY           the message cannot be flattened or its buffer
 *                         allocated; the file is unchanged
 *   B_ERROR (-1)          a write failed, or the file cannot be opened
 *   B_IO_ERROR            the file took fewer bytes than were written
 *   PREF_NOT_INITIALIZED  no handle is open
 * Takes the store lock, then the file lock (or works inside the set's open
 * transaction).
 */
status_t PREFSaveSet(_PREFSet* set);

/*
 * PREFReloadSet: reads a set's file again, replacing its entries.
 *   set  in: a loaded set
 * Changes not saved are lost. The set's message stays the same object, so
 * PREFGetMessage's pointer stays valid; data pointers from PREFGetData do
 * not. On failure the entries stay as they were.
 * Returns:
 *   B_OK                  reloaded
 *   B_ERROR (-1)          the file holds fewer than 4 bytes, or a read
 *                         failed, or the file cannot be opened
 *   B_IO_ERROR            the file is shorter than its length says
 *   B_NO_MEMORY           the buffer cannot be allocated
 *   other negative        the body does not unflatten (the message's
 *                         status, for example B_BAD_DATA)
 *   PREF_NOT_INITIALIZED  no handle is open
 * Takes the store lock, then the file lock (or works inside the set's open
 * transaction).
 */
status_t PREFReloadSet(_PREFSet* set);

/*
 * PREFDisposeSet: releases one holder of a set.
 *   set  in/out: the caller's set variable; set to NULL when the set is
 *        freed, unchanged while other holders remain
 * Waits until no other process is inside a transaction on the file (and
 * creates the file if it is missing). The last holder frees the set without
 * saving it, and stops its change listener.
 * Returns:
 *   B_OK                  one holder fewer
 *   B_BAD_VALUE           set or *set is NULL
 *   PREF_NOT_INITIALIZED  no handle is open
 *   other                 as PREFBeginTransaction; nothing changes
 * Takes the file lock, then the store lock. Must not be called by a thread
 * that holds a transaction on the set: it would wait for itself.
 */
status_t PREFDisposeSet(_PREFSet** set);

/*
 * PREFRemoveSet: deletes a set's file and frees the set.
 *   set  in: a loaded set with one holder; the caller's variable is left
 *        as it is and must not be used after B_OK
 * Waits like PREFDisposeSet, then deletes the file while holding its lock.
 * Directories made for a name with "/" stay. Another process that still
 * has the set loaded creates the file anew when it next saves it.
 * Returns:
 *   B_OK                  file deleted, set freed
 *   PREF_IN_USE           the set has more than one holder; nothing
 *                         changes
 *   other negative        the file could not be deleted (the unlink's
 *                         error); the set is freed all the same
 *   PREF_NOT_INITIALIZED  no handle is open
 *   B_BAD_VALUE           set is NULL
 * Takes the file lock, then the store lock; the same rule as for
 * PREFDisposeSet applies to a thread's own transaction.
 */
status_t PREFRemoveSet(_PREFSet* set);

/* ---------------------------------------------------------------------
 * Data: entries of a loaded set, in memory only; PREFSaveSet writes them.
 */

/*
 * PREFSetData: replaces (or adds) an entry with one item.
 *   set   in: a loaded set
 *   name  in: the entry's name
 *   data  in: size bytes, copied
 *   size  in: the item's size in bytes
 *   type  in: the item's type code
 * Whatever the entry held before (any type, any number of items) is gone,
 * even when adding the new item fails.
 * Returns B_OK, or the message's error (for example B_BAD_VALUE, B_NO_MEMORY),
 * or PREF_NOT_INITIALIZED. Takes the store lock.
 */
status_t PREFSetData(_PREFSet* set, const char* name, const void* data, ssize_t size,
	type_code type);

/*
 * PREFDelete: removes an entry and all its items.
 *   set   in: a loaded set
 *   name  in: the entry's name
 * Returns B_OK, B_NAME_NOT_FOUND when the set holds no such entry (not
 * PREF_NOT_FOUND), or PREF_NOT_INITIALIZED. Takes the store lock.
 */
status_t PREFDelete(_PREFSet* set, const char* name);

/*
 * PREFGetData: finds an entry's first item.
 *   set   in: a loaded set
 *   name  in: the entry's name
 *   data  out: points at the item's bytes inside the set, not a copy; valid
 *         until the set's entries next change (PREFSetData, PREFDelete,
 *         PREFReloadSet, from any thread) or the set is freed
 *   size  out: the item's size in bytes
 *   type  out: the entry's type code, whatever it is: the caller compares it
 * The outputs are meaningful only after B_OK.
 * Returns B_OK, PREF_NOT_FOUND when there is no such entry, or
 * PREF_NOT_INITIALIZED. Takes the store lock; the bytes are read without it,
 * so a caller that shares the set with other threads copies them before
 * any of those threads can change the set.
 */
status_t PREFGetData(_PREFSet* set, const char* name, const void** data, ssize_t* size,
	type_code* type);

/*
 * PREFGetMessage: the set's own message, not a copy.
 *   set  in: a loaded set
 * Returns the message, valid until the set is freed (a reload refills the
 * same object), or NULL when no handle is open. The caller uses it without
 * the store lock: only while no other thread uses the set.
 */
BMessage* PREFGetMessage(_PREFSet* set);

/* ---------------------------------------------------------------------
 * Listings. Each is driven by a cookie that the caller sets to NULL before
 * the first call and passes to the matching dispose call at the end, also
 * when it stops early. Every B_OK delivers one name in the buffer (cut to
 * size - 1 bytes and a NUL); PREF_NOT_FOUND (for data, the message's index
 * error) ends the listing. B_BAD_VALUE for a NULL argument or a size of 0;
 * PREF_NOT_INITIALIZED when no handle is open. They hold the store lock for
 * their whole run; the first call of a listing walks the directories under
 * it. A cookie belongs to one thread.
 */

/* Every application with a directory in the chosen tree, whoever asks. */
status_t PREFListApplications(_PREFHandle* handle, bool user, _PREFSetIterator** cookie,
	char* name, int32 size);
/* Frees an application cookie; B_ERROR for NULL. Takes no lock. */
status_t PREFDisposeApplicationCookie(void* unused, _PREFSetIterator* cookie);
/* The handle's sets in the chosen tree, as names relative to its directory. */
status_t PREFListSets(_PREFHandle* handle, bool user, _PREFSetIterator** cookie, char* name,
	int32 size);
/* Frees a set cookie; B_ERROR for NULL. Takes no lock. */
status_t PREFDisposeSetCookie(void* unused, _PREFSetIterator* cookie);
/* The entries of a loaded set, with their type codes. Dispose of the cookie
 * before the set is released. */
status_t PREFListData(_PREFSet* set, _PREFDataIterator** cookie, char* name, int32 size,
	type_code* type);
/* Frees a data cookie; B_ERROR for NULL. Takes no lock. */
status_t PREFDisposeDataCookie(void* unused, _PREFDataIterator* cookie);

/* ---------------------------------------------------------------------
 * Change listening
 */

/*
 * PREFListen: gives a set a listener thread that looks at the file's
 * modification time every POLL_INTERVAL and calls callback(set, data) on
 * that thread, without the store lock, when it has changed (saves of this
 * process included). A second PREFListen on the set replaces the first.
 * The listener stops when the set is freed or its file can no longer be
 * looked at. Returns B_OK, B_BAD_VALUE for a NULL set or callback,
 * PREF_NOT_INITIALIZED, or the platform's error. Waits like PREFDisposeSet
 * for other processes' transactions on the file.
 */
status_t PREFListen(_PREFSet* set, _PREFListenCallback callback, void* data);

#ifdef __cplusplus
}
#endif

#endif
