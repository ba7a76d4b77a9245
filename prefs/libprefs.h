/*
 * The preferences store: per-application settings sets kept in files below
 * the user's and the common settings directories.
 *
 * A client opens a handle for its application name with PREFInit, loads
 * named sets through it with PREFLoadSet, reads and changes entries with
 * PREFGetData, PREFSetData and PREFDelete, writes a set back with
 * PREFSaveSet, and releases sets with PREFDisposeSet and the handle with
 * PREFShutdown. Every status is B_OK (0) or negative, and strerror_status
 * (Errors.h) has a text for each that a user can read.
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
 * made when the set is first loaded. Empty and "." parts are dropped, so
 * "sub//a", "./sub/a" and "sub/a" name one set; a ".." part is refused. A
 * set file holds a 4-byte length N in host byte order, then N bytes of the
 * set's flattened BMessage (the head); what the file holds past 4 + N is
 * the store's own (see Saves), which readers of that plain format skip.
 *
 * Only a regular file (or a symbolic link to one) is a set file. A FIFO, a
 * socket or a device at a set's path is refused at once with B_NOT_ALLOWED
 * by every call that would open it, and left as it is: the store never
 * opens a set's path in a way that could wait for anything but the file's
 * lock.
 *
 * Saves and what a crash costs
 * ----------------------------
 * When PREFSaveSet returns B_OK, the content it saved is on the disk: a
 * crash of the process or of the system, or a power failure, at any later
 * instant leaves the set loading as that content or as a later save's,
 * whole. A crash during a save leaves the old content or the new one,
 * whole. A save that fails (disk full, a file size limit, an I/O error)
 * leaves the old content, except one whose very last step fails, the head's
 * write (see below): it reports the failure, and the set loads as the new
 * content.
 *
 * How. A save writes, past the head, a record of the pages of the head that
 * it changes and a slot naming that record in the directory that ends the
 * file, then syncs the file (fdatasync), and only then writes those pages
 * over the head. A load takes the head when the newest record agrees with
 * it, and otherwise the head with the record's pages laid over it, which
 * the content's own checksum proves whole. A save syncs once; twice when it
 * finds the file as a crash left it, or when it reorganises the file (the
 * head outgrew its room, the records fill their area, the disk is full, or
 * the file is new or was last written by another writer of the plain
 * format); three times when both. The first save of a set's file also syncs
 * the directories from the file's up to the settings directory, so that the
 * file's name lasts as well.
 *
 * Room. The file stays the same file: its mode, owner, links and a symbolic
 * link to it are kept. Past the head it holds room for the head to grow by
 * an eighth, one or two records of changed pages (with room for the next)
 * and a directory of 1 KB; room that no save has written takes no space on
 * the disk. A save needs at most the file as it was and one copy of the new
 * content, on the disk and under a file size limit (the process gets no
 * SIGXFSZ): one that finds the disk full cuts the old records away and
 * tries once more. So room for a set twice over is enough.
 *
 * Other writers. Readers of the plain format find the newest content at the
 * head once a save has returned; after a crash, once a load that may write
 * the file has mended the head (a load that mends syncs once). A head that
 * another writer of the plain format wrote is taken as it is: a record
 * never passes for the set over a head that its own save did not write, so
 * such a writer's save cut short loads as damaged, never as an earlier
 * generation.
 *
 * Removals do not sync: a power failure soon after PREFRemoveSet or
 * PREFRemoveApp may bring the files back.
 *
 * Damage. A file shorter than 4 bytes, or with a length of 0, holds no set
 * yet and loads as an empty set. A file whose head does not unflatten and
 * that no record mends is damaged: loads and reloads fail with B_BAD_DATA
 * and leave it untouched; PREFLoadSetEtc with PREF_LOAD_DAMAGED loads it as
 * an empty set that can only be removed (to mend it) or disposed of.
 *
 * Locks
 * -----
 * The store has one store lock per process, taken by every call below for a
 * short time (except where a call says otherwise), and one lock per set
 * file, held by a transaction. A transaction is a set file held open and
 * locked by this process; every read and write of a set file happens inside
 * one. The lock is exclusive for a file that the process may write, and
 * shared for one that it may only read (its readers do not keep each other
 * out; a writer waits for them). Between processes the file lock is the only
 * coordination: no other process writes a set file while a transaction
 * holds it, and nobody else reads it while a writer holds it. Within a
 * process, the store's own load, save and reload re-enter the transaction
 * that is open on the set, from whichever thread opened it.
 *
 * No call waits for another process's file lock while it holds the store
 * lock: while one thread waits for a file, the other threads' store calls
 * go on. So threads inside transactions, and threads saving other sets, in
 * any number of processes, never wait on each other for good, with one
 * exception that only clients can make: a thread that holds a transaction
 * and, inside it, calls a function that needs another set's file (load of a
 * new set, save, reload, remove, begin) waits for that file while holding
 * its own; if the holder of the other file does the same the other way
 * round, both wait for good. Inside a transaction, call only the functions
 * of the set it belongs to.
 *
 * Where the store's locks stand among the program's others (a window's
 * lock, outside them all): docs/ARCHITECTURE.md in the source tree.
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
 * A listener's callback (PREFListen) is the one exception: it may use its
 * set (dispose of it, remove, reload, save, change it or listen to it
 * again) even while another thread releases that set or shuts its handle
 * down, or the store goes with the last handle. The set stays in memory
 * until the callback returns; once released, every call on it does nothing
 * and gives B_BAD_VALUE (PREFGetMessage gives NULL), or PREF_NOT_INITIALIZED
 * when the store went with it. A transaction open on a set when the set is
 * released stays open, holding the file's lock, until each of its holders
 * has ended it.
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
#include <stdbool.h>
typedef struct BMessage BMessage;
#endif

/* What the library exports: the entry points below and POLL_INTERVAL, and
 * nothing else of the store. */
#if defined(__GNUC__)
#define PREF_EXPORT __attribute__((visibility("default")))
#else
#define PREF_EXPORT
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
PREF_EXPORT extern bigtime_t POLL_INTERVAL;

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
PREF_EXPORT const char* PREFVersion(int32* first, int32* second);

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
PREF_EXPORT status_t PREFInit(const char* appName, _PREFHandle** handle);

/*
 * PREFShutdown: releases one holder of a handle.
 *   handle  in: a handle from PREFInit
 * When the last holder goes, every set still loaded through the handle is
 * released as by PREFDisposeSet (unsaved changes are lost; a transaction
 * that a thread still holds on one of them ends when its holder ends it)
 * and the handle is freed. When the last
 * handle of the process goes, the store's locks are deleted; threads that
 * wait for them get PREF_NOT_INITIALIZED.
 * Returns:
 *   B_OK                  one holder fewer; the handle may be gone
 *   PREF_NOT_FOUND        the handle is not open (nothing changes)
 *   PREF_NOT_INITIALIZED  no handle is open in this process
 * Takes the store lock. Change listeners of the released sets are stopped
 * and waited for after the lock is released.
 */
PREF_EXPORT status_t PREFShutdown(_PREFHandle* handle);

/*
 * PREFRemoveApp: deletes everything the application has stored and frees
 * its handle.
 *   handle  in: a handle from PREFInit with one holder
 * Releases every set loaded through the handle, empties the application's
 * user directory and then, only if that went well, its common directory
 * "(libprefs common)". The directories themselves stay, empty; none is made
 * where there was none. No symbolic link is followed, at any level: a link
 * in the place of the application's directory or of "(libprefs common)",
 * or inside them, is deleted itself, and nothing outside the two trees is
 * touched. Frees the handle (as the last PREFShutdown would) and, if it was
 * the last, the store's locks, whatever the removal gave.
 * Returns:
 *   B_OK                  everything is removed and the handle is gone
 *   PREF_IN_USE           the handle has more than one holder; nothing
 *                         changes and the caller still holds it
 *   PREF_NOT_FOUND        the handle is not open
 *   PREF_NOT_INITIALIZED  no handle is open in this process
 *   other negative        the handle is gone, but something stayed: the
 *                         first failure of the removals (for example
 *                         B_PERMISSION_DENIED, B_NOT_ALLOWED in another
 *                         user's sticky common directory, B_NAME_TOO_LONG
 *                         for an entry whose path exceeds 1024 bytes)
 * Takes the store lock for the whole removal.
 */
PREF_EXPORT status_t PREFRemoveApp(_PREFHandle* handle);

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
 * The file is created (mode 0666 less the umask) when missing and never
 * truncated. A file that this process may read but not write is held for
 * reading under a shared lock: saves inside the transaction then fail. When
 * another process holds the file, or another thread of this process holds
 * a transaction on the set that the variable does not name, the call
 * sleeps 10,000 to 75,534 microseconds between attempts, without limit,
 * until the file is free; when a removal deleted the file meanwhile, it
 * starts over on the path. While a client holds a transaction, the
 * store's PREFLoadSet, PREFSaveSet and PREFReloadSet of that set, from any
 * thread, work inside it instead of waiting; PREFRemoveSet, a fresh begin
 * and the last PREFDisposeSet of the set wait until it ends. So a thread
 * that holds a transaction must end it before it removes the set or
 * releases its last hold, and should call no other set's file functions
 * meanwhile (see Locks above).
 * Returns:
 *   B_OK                  the caller holds the transaction
 *   B_BAD_VALUE           set or transaction is NULL
 *   PREF_NOT_INITIALIZED  no handle is open
 *   B_IS_A_DIRECTORY      a directory has the set's name
 *   B_NOT_ALLOWED         the set's path names a FIFO, a socket or a device
 *   B_ENTRY_NOT_FOUND     a directory on the path is missing
 *   B_PERMISSION_DENIED   the file cannot be read, or is missing and cannot
 *                         be made
 *   B_NO_MEMORY           the record cannot be allocated
 *   other negative        the open's error (from errno), or the file
 *                         system offers no file locks
 * Takes the transaction lock briefly, never the store lock, and never waits
 * while it holds either.
 */
PREF_EXPORT status_t PREFBeginTransaction(_PREFSet* set, _PREFTransaction** transaction);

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
PREF_EXPORT status_t PREFEndTransaction(_PREFTransaction* transaction);

/* ---------------------------------------------------------------------
 * Sets
 */

/*
 * PREFLoadSet: loads a set, or counts one more holder of a loaded one.
 *   handle   in: the application's handle
 *   setName  in: the set's name, relative to the application's directory;
 *            "/" separates directories, empty and "." parts are dropped,
 *            a ".." part is refused
 *   user     in: true for the user tree, false for the common tree
 *   set      out: the set, or NULL on failure
 * Builds the path and, the first time this handle loads a set in that
 * directory, creates the directories on it (even when the load then
 * fails); later loads through the handle neither make nor check them. Reads
 * the file inside a transaction; a missing file is created empty. Loading
 * the same name in the same tree through one handle gives the same set,
 * counted once more; the file is then not read again. A file shorter than
 * 4 bytes loads as an empty set. A file that this process may only read
 * loads as well (its saves then fail). A damaged file (a body shorter than
 * its length, or one that does not unflatten) fails the load and is left
 * as it is.
 * Returns:
 *   B_OK                  *set is the set
 *   B_BAD_VALUE           setName has a ".." part or no part (nothing is
 *                         created); or handle, setName or set is NULL
 *   B_BAD_DATA            the file is damaged; no set is handed out
 *   PREF_PATH_TOO_LONG    the path would not fit in 1024 bytes (nothing is
 *                         created)
 *   B_NOT_A_DIRECTORY     a part of the name is a file
 *   B_ENTRY_NOT_FOUND     a directory of the name cannot be made
 *   B_IS_A_DIRECTORY      a directory has the set's name
 *   B_NOT_ALLOWED         the set's path names a FIFO, a socket or a device
 *   B_PERMISSION_DENIED   the file cannot be read, or is missing and cannot
 *                         be made
 *   B_NO_MEMORY           out of memory
 *   PREF_NOT_INITIALIZED  no handle is open
 *   other negative        an error of the file system (from errno), or the
 *                         settings directory cannot be found or made
 * Takes the store lock briefly, then, for a set not loaded yet, the file
 * lock with no store lock held, then the store lock again.
 */
PREF_EXPORT status_t PREFLoadSet(_PREFHandle* handle, const char* setName, bool user,
	_PREFSet** set);

/* Flags of PREFLoadSetEtc; they may be combined. */

/* Create nothing: no directory, no file. A set whose file (or application
 * directory) is missing gives B_ENTRY_NOT_FOUND and no set. */
#define PREF_LOAD_EXISTING 0x1
/* A damaged file loads with B_OK as an empty set marked damaged, which may
 * only be disposed of or removed: PREFSaveSet and PREFReloadSet on it give
 * B_BAD_DATA and write nothing, and PREFRemoveSet deletes the file. A sound
 * file loads as usual. A damaged set is handed only to loads with this flag;
 * a plain load of the same name meanwhile gives B_BAD_DATA. */
#define PREF_LOAD_DAMAGED 0x2

/*
 * PREFLoadSetEtc: PREFLoadSet with flags; PREFLoadSet(h, n, u, s) is
 * PREFLoadSetEtc(h, n, u, 0, s).
 *   flags  in: PREF_LOAD_EXISTING, PREF_LOAD_DAMAGED, or 0
 * Returns what PREFLoadSet returns, and:
 *   B_ENTRY_NOT_FOUND     with PREF_LOAD_EXISTING, the set's file or a
 *                         directory on its path is missing
 *   B_BAD_VALUE           flags holds a bit of no flag above
 *   B_UNSUPPORTED         an external add-on serves the store (it offers
 *                         only the plain load) and flags is not 0; with
 *                         flags 0 the call goes to the add-on's PREFLoadSet
 * This entry point is not one of those that an add-on must offer.
 */
PREF_EXPORT status_t PREFLoadSetEtc(_PREFHandle* handle, const char* setName, bool user,
	uint32 flags, _PREFSet** set);

/*
 * PREFSaveSet: writes a set to its file.
 *   set  in: a loaded set
 * Writes the length and the flattened message to the set's file as Saves
 * above tells: on B_OK they are on the disk. A missing file is made. On a
 * failure the file loads as it did before, except for B_IO_ERROR (or
 * another error) from the head's own write, which comes last: the set
 * then loads as the new content, and the next save or load mends the head.
 * Returns:
 *   B_OK                  written
 *   B_BAD_VALUE           set is NULL
 *   B_BAD_DATA            the set was loaded damaged (PREF_LOAD_DAMAGED)
 *   B_PERMISSION_DENIED   the file may not be written (or, missing, made)
 *   B_READ_ONLY_DEVICE    the file lies on a read-only file system
 *   B_NOT_ALLOWED         the set's path names a FIFO, a socket or a device
 *   B_DEVICE_FULL         the file system is full (or, from errno, the
 *                         disk quota is exceeded)
 *   B_FILE_TOO_LARGE      the file, with the save's record, would exceed
 *                         the process's file size limit (the process gets
 *                         no SIGXFSZ) or the file system's largest file
 *   B_IO_ERROR            the device failed
 *   B_NO_MEMORY           the message cannot be flattened or its buffer
 *                         allocated
 *   PREF_NOT_INITIALIZED  no handle is open
 *   other negative        another error of the file system, from errno
 * Takes the file lock (or works inside the set's open transaction) with no
 * store lock held, then the store lock, which it holds while it writes and
 * syncs: the other threads' store calls wait for the disk meanwhile.
 */
PREF_EXPORT status_t PREFSaveSet(_PREFSet* set);

/*
 * PREFReloadSet: reads a set's file again, replacing its entries.
 *   set  in: a loaded set
 * Changes not saved are lost. The set's message stays the same object, so
 * PREFGetMessage's pointer stays valid; data pointers from PREFGetData do
 * not. On failure the entries stay as they were and the file is untouched.
 * A missing file is not made.
 * Returns:
 *   B_OK                  reloaded
 *   B_BAD_VALUE           set is NULL
 *   B_BAD_DATA            the file is damaged, or the set was loaded
 *                         damaged
 *   B_ERROR (-1)          the file holds fewer than 4 bytes
 *   B_ENTRY_NOT_FOUND     the file is missing (another process removed it)
 *   B_NOT_ALLOWED         the set's path names a FIFO, a socket or a device
 *   B_NO_MEMORY           out of memory
 *   PREF_NOT_INITIALIZED  no handle is open
 *   other negative        the file cannot be opened or read (from errno)
 * Takes the file lock (or works inside the set's open transaction) with no
 * store lock held, then the store lock.
 */
PREF_EXPORT status_t PREFReloadSet(_PREFSet* set);

/*
 * PREFDisposeSet: releases one holder of a set.
 *   set  in/out: the caller's set variable; set to NULL when the set is
 *        freed, unchanged while other holders remain
 * The last holder frees the set without saving it, and stops its change
 * listener. Nothing is read, written or made: the file is not opened. The
 * last holder waits while a thread of this process holds a transaction on
 * the set.
 * Returns:
 *   B_OK                  one holder fewer
 *   B_BAD_VALUE           set or *set is NULL
 *   PREF_NOT_INITIALIZED  no handle is open
 * Takes the store lock. The last holder must not be released by a thread
 * that holds a transaction on the set: it would wait for itself.
 */
PREF_EXPORT status_t PREFDisposeSet(_PREFSet** set);

/*
 * PREFRemoveSet: deletes a set's file and frees the set.
 *   set  in: a loaded set with one holder (a damaged one too); the
 *        caller's variable is left as it is and must not be used after the
 *        set is freed
 * Waits for the file's lock (as PREFBeginTransaction does, but creating
 * nothing), then deletes the file while holding it. Directories made for a
 * name with "/" stay. Another
 * process that still has the set loaded creates the file anew when it next
 * saves it.
 * Returns:
 *   B_OK                  file deleted, set freed; also when the file was
 *                         gone already (the set is freed, nothing is made)
 *   PREF_IN_USE           the set has more than one holder; nothing
 *                         changes
 *   B_NOT_ALLOWED         the set's path names a FIFO, a socket or a device,
 *                         which stays; the set is kept
 *   other negative        the file could not be deleted (the unlink's
 *                         error), the set is freed all the same; or, with
 *                         the set kept, the file could not be opened
 *   PREF_NOT_INITIALIZED  no handle is open
 *   B_BAD_VALUE           set is NULL
 * Takes the file lock with no store lock held, then the store lock; the
 * same rule as for PREFDisposeSet applies to a thread's own transaction.
 */
PREF_EXPORT status_t PREFRemoveSet(_PREFSet* set);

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
 * Returns B_OK, B_BAD_VALUE for a NULL set or name, or data NULL with a
 * size, the message's error (for example B_BAD_VALUE, B_NO_MEMORY), or
 * PREF_NOT_INITIALIZED. Takes the store lock.
 */
PREF_EXPORT status_t PREFSetData(_PREFSet* set, const char* name, const void* data, ssize_t size,
	type_code type);

/*
 * PREFDelete: removes an entry and all its items.
 *   set   in: a loaded set
 *   name  in: the entry's name
 * Returns B_OK, B_NAME_NOT_FOUND when the set holds no such entry (not
 * PREF_NOT_FOUND), B_BAD_VALUE for a NULL set or name, or
 * PREF_NOT_INITIALIZED. Takes the store lock.
 */
PREF_EXPORT status_t PREFDelete(_PREFSet* set, const char* name);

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
 * Returns B_OK, PREF_NOT_FOUND when there is no such entry, B_BAD_VALUE for
 * a NULL set, name, data, size or type, or PREF_NOT_INITIALIZED. Takes the store lock; the bytes are read without it,
 * so a caller that shares the set with other threads copies them before
 * any of those threads can change the set.
 */
PREF_EXPORT status_t PREFGetData(_PREFSet* set, const char* name, const void** data, ssize_t* size,
	type_code* type);

/*
 * PREFGetMessage: the set's own message, not a copy.
 *   set  in: a loaded set
 * Returns the message, valid until the set is freed (a reload refills the
 * same object), or NULL when no handle is open or set is NULL. The caller uses it without
 * the store lock: only while no other thread uses the set.
 */
PREF_EXPORT BMessage* PREFGetMessage(_PREFSet* set);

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
PREF_EXPORT status_t PREFListApplications(_PREFHandle* handle, bool user,
	_PREFSetIterator** cookie, char* name, int32 size);
/* Frees an application cookie; B_ERROR for NULL. Takes no lock. */
PREF_EXPORT status_t PREFDisposeApplicationCookie(void* unused, _PREFSetIterator* cookie);
/* The handle's sets in the chosen tree, as names relative to its directory. */
PREF_EXPORT status_t PREFListSets(_PREFHandle* handle, bool user, _PREFSetIterator** cookie,
	char* name, int32 size);
/* Frees a set cookie; B_ERROR for NULL. Takes no lock. */
PREF_EXPORT status_t PREFDisposeSetCookie(void* unused, _PREFSetIterator* cookie);
/* The entries of a loaded set, with their type codes. Dispose of the cookie
 * before the set is released. */
PREF_EXPORT status_t PREFListData(_PREFSet* set, _PREFDataIterator** cookie, char* name,
	int32 size, type_code* type);
/* Frees a data cookie; B_ERROR for NULL. Takes no lock. */
PREF_EXPORT status_t PREFDisposeDataCookie(void* unused, _PREFDataIterator* cookie);

/* ---------------------------------------------------------------------
 * Change listening
 */

/*
 * PREFListen: gives a set a listener thread that looks at the set's file
 * every POLL_INTERVAL and calls callback(set, data) on that thread, without
 * the store lock, when it has changed (saves of this process included). A
 * change is any difference in the file's modification or status-change
 * time (to the nanosecond), size or identity: every save shows, also two in
 * one second, and so does a file removed and made again. The first look is
 * taken before the call returns, so a change made right after it is
 * reported. A second PREFListen on the set replaces the first. The listener
 * stops when the set is freed, or ends by itself, without a callback, when
 * it finds the file gone. Takes no file lock and creates nothing.
 * Returns:
 *   B_OK                  listening
 *   B_BAD_VALUE           set or callback is NULL; an old listener keeps
 *                         running
 *   B_ENTRY_NOT_FOUND     the file is missing: there is nothing to listen
 *                         to (an old listener is stopped)
 *   PREF_NOT_INITIALIZED  no handle is open
 *   other negative        the platform's error (semaphores, threads)
 */
PREF_EXPORT status_t PREFListen(_PREFSet* set, _PREFListenCallback callback, void* data);

#ifdef __cplusplus
}
#endif

#endif
