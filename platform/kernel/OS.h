// Kernel kit: threads, semaphores, time and the node lock, on POSIX.
//
// Threads are POSIX threads registered in a process-wide table under a
// positive thread_id. spawn_thread() creates a thread suspended: its entry
// runs only after resume_thread(). wait_for_thread() waits for its end and
// gives its exit status. A thread the kit did not make (the main thread, a
// library's thread) gets an id the first time it calls into the kit.
//
// Semaphores are counted, named, and live in a process-wide table under a
// positive sem_id. Waiters are served in the order they came. delete_sem()
// wakes every waiter with B_BAD_SEM_ID, and any later call on the id gives
// B_BAD_SEM_ID.
//
// Killing. POSIX cannot end another thread safely, so kill_thread()
// interrupts it instead: it marks the thread killed, and every blocking
// wait of the kit in that thread (acquire_sem(), acquire_sem_etc(),
// snooze(), wait_for_thread(), the wait of a thread not yet resumed) returns
// B_INTERRUPTED at once; every later one returns B_INTERRUPTED without
// waiting, even when the semaphore is free. A thread that checks its
// statuses thus ends promptly; a thread blocked outside the kit (in read(),
// say) is not woken. A killed thread that was never resumed ends without
// running its entry. The thread is not detached: wait_for_thread() still
// gives its end, and is how the killer learns that it is gone.
// kill_thread() on the calling thread ends it at once with pthread_exit().
//
// All functions here may be called from any thread.
#ifndef VISTREL_OS_H
#define VISTREL_OS_H

#include "SupportDefs.h"

typedef int32 thread_id;
typedef int32 sem_id;
typedef int32 team_id;

#define B_OS_NAME_LENGTH 32

// The team of the calling thread, for calls that take a team.
#define B_CURRENT_TEAM 0

// Priorities as the system's code names them.
enum {
	B_IDLE_PRIORITY = 0,
	B_LOWEST_ACTIVE_PRIORITY = 1,
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
	B_URGENT_PRIORITY = 110,
	B_REAL_TIME_PRIORITY = 120,
};

// Flags of acquire_sem_etc().
enum {
	B_CAN_INTERRUPT = 0x01,
	B_TIMEOUT = 0x08,
	B_RELATIVE_TIMEOUT = 0x08,
	B_ABSOLUTE_TIMEOUT = 0x10,
};

// The time base of snooze_until(): system_time()'s clock, the only one.
enum {
	B_SYSTEM_TIMEBASE = 0,
};

// A flag of release_sem_etc(); accepted and without effect.
enum {
	B_DO_NOT_RESCHEDULE = 0x02,
};

// A timeout that never ends.
#define B_INFINITE_TIMEOUT INT64_MAX

typedef enum {
	B_THREAD_RUNNING = 1,
	B_THREAD_READY,
	B_THREAD_RECEIVING,
	B_THREAD_ASLEEP,
	B_THREAD_SUSPENDED,
	B_THREAD_WAITING,
} thread_state;

typedef struct {
	thread_id thread;
	team_id team;
	char name[B_OS_NAME_LENGTH];
	thread_state state;
	int32 priority;
	sem_id sem;
	bigtime_t user_time;
	bigtime_t kernel_time;
	void* stack_base;
	void* stack_end;
} thread_info;

typedef int32 (*thread_func)(void* data);

#ifdef __cplusplus
extern "C" {
#endif

// Threads.
// A suspended thread, or B_BAD_VALUE (no entry, a priority outside 0 to
// 120), B_NO_MEMORY or B_NO_MORE_THREADS.
VISTREL_EXPORT thread_id spawn_thread(thread_func entry, const char* name, int32 priority, void* data);
// B_BAD_THREAD_STATE for a thread that is not suspended.
VISTREL_EXPORT status_t resume_thread(thread_id thread);
// Waits until the thread ended (resuming it if it was still suspended) and
// puts its exit status into *exitValue (which may be NULL). A spawned thread
// that ended keeps its id until one wait_for_thread() collected it; after
// that the id gives B_BAD_THREAD_ID. B_INTERRUPTED when the waiting thread
// is killed, B_DONT_DO_THAT for the calling thread itself.
VISTREL_EXPORT status_t wait_for_thread(thread_id thread, status_t* exitValue);
// Marks the thread killed and interrupts its waits, as the top of this file
// tells. B_OK; B_BAD_THREAD_ID for an unknown id or a thread that ended.
VISTREL_EXPORT status_t kill_thread(thread_id thread);
// Tells whether kill_thread() was called on the thread; for a thread that
// checks this between steps of its work. False for an unknown id.
VISTREL_EXPORT bool thread_was_killed(thread_id thread);
// The calling thread's id for NULL; else the live thread of that name with
// the lowest id, or B_NAME_NOT_FOUND.
VISTREL_EXPORT thread_id find_thread(const char* name);
// team is the process id. user_time is all CPU time of the thread;
// kernel_time is 0.
VISTREL_EXPORT status_t get_thread_info(thread_id thread, thread_info* info);
// Records the priority, which get_thread_info() then reports, and applies as
// much of it as the operating system allows the process, as the thread's
// nice value (priority 10 is nice 0, each step one nice step). Returns the
// old priority, or a negative status.
VISTREL_EXPORT status_t set_thread_priority(thread_id thread, int32 priority);
VISTREL_EXPORT status_t rename_thread(thread_id thread, const char* name);
VISTREL_EXPORT void exit_thread(status_t status);

// Time. snooze() sleeps the full time across signals; B_OK, or
// B_INTERRUPTED when the thread is killed. snooze_until() sleeps until
// system_time() reaches the time (at once for a time that has passed), in
// the same way; B_BAD_VALUE for a time base other than B_SYSTEM_TIMEBASE.
// Threads that sleep until the same times wake together, and a sleep to an
// absolute time does not drift by the time its thread spends awake.
// system_time() reads the monotonic clock, in microseconds.
VISTREL_EXPORT status_t snooze(bigtime_t microseconds);
VISTREL_EXPORT status_t snooze_until(bigtime_t time, int timeBase);
VISTREL_EXPORT bigtime_t system_time(void);

// Semaphores. acquire_sem_etc() with B_RELATIVE_TIMEOUT waits at most the
// timeout (B_TIMED_OUT), and with a timeout of 0 or less does not wait
// (B_WOULD_BLOCK); with B_ABSOLUTE_TIMEOUT the timeout is a system_time()
// deadline (B_TIMED_OUT once it passed); without either it waits for good.
// A count below 1 gives B_BAD_VALUE. get_sem_count() gives the count less
// what waiting threads ask for, so a negative count tells of waiters.
VISTREL_EXPORT sem_id create_sem(int32 count, const char* name);
VISTREL_EXPORT status_t delete_sem(sem_id sem);
VISTREL_EXPORT status_t acquire_sem(sem_id sem);
VISTREL_EXPORT status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
VISTREL_EXPORT status_t release_sem(sem_id sem);
VISTREL_EXPORT status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
VISTREL_EXPORT status_t get_sem_count(sem_id sem, int32* count);

// The node lock: an exclusive lock on the file behind an open descriptor,
// taken with flock(). It belongs to the open file description: it is
// exclusive between descriptors from separate open() calls, in this process
// and between processes, while duplicates of the locking descriptor (dup(),
// fork()) share it. It goes when the last of those is closed; closing any
// other descriptor of the file leaves it alone. Locking a node that another
// description holds fails at once with B_BUSY; locking it again through the
// holder gives B_OK. Other failures give the status of the errno (a bad
// descriptor gives B_FILE_ERROR). _kunlock_node_() lets go early.
VISTREL_EXPORT status_t _klock_node_(int fd);
VISTREL_EXPORT status_t _kunlock_node_(int fd);

#ifdef __cplusplus
}
#endif

#endif
