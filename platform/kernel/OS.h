// Kernel kit: threads, semaphores, time and the node lock, on POSIX.
//
// Threads are POSIX threads registered in a process-wide table under a
// positive thread_id. spawn_thread() creates a thread suspended: its entry
// runs only after resume_thread(). wait_for_thread() joins it and gives its
// exit status. kill_thread() cannot stop a POSIX thread safely; see its
// comment below.
//
// Semaphores are counted, named, and live in a process-wide table under a
// positive sem_id. delete_sem() wakes every waiter with B_BAD_SEM_ID, and any
// later call on the id gives B_BAD_SEM_ID.
//
// All functions here may be called from any thread.
#ifndef VISTREL_OS_H
#define VISTREL_OS_H

#include "SupportDefs.h"

typedef int32 thread_id;
typedef int32 sem_id;
typedef int32 team_id;

#define B_OS_NAME_LENGTH 32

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
thread_id spawn_thread(thread_func entry, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
status_t wait_for_thread(thread_id thread, status_t* exitValue);
// POSIX offers no safe way to end another thread. kill_thread() marks the
// thread as killed and detaches it, so that nobody waits for it and its
// resources go when it returns; it does not stop the thread's code. Code that
// needs its thread to stop (the eye views) ends it cooperatively and uses this
// call only to let go of it. Killing the calling thread ends it at once with
// pthread_exit(). Returns B_BAD_THREAD_ID for an unknown id.
status_t kill_thread(thread_id thread);
// Tells whether kill_thread() was called on the thread; for a thread that
// checks this between steps of its work.
bool thread_was_killed(thread_id thread);
thread_id find_thread(const char* name);
status_t get_thread_info(thread_id thread, thread_info* info);
// Records the priority, which get_thread_info() then reports, and applies as
// much of it as the operating system allows the process. Returns the old
// priority, or a negative status.
status_t set_thread_priority(thread_id thread, int32 priority);
status_t rename_thread(thread_id thread, const char* name);
void exit_thread(status_t status);

// Time.
status_t snooze(bigtime_t microseconds);
bigtime_t system_time(void);

// Semaphores.
sem_id create_sem(int32 count, const char* name);
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
status_t get_sem_count(sem_id sem, int32* count);

// The node lock: an exclusive lock on the file behind an open descriptor.
// It is exclusive between descriptors, in this process and between processes,
// and goes when the descriptor is closed. Locking a node that another
// descriptor holds fails at once with B_BUSY. Unlocking through the descriptor
// that holds it is allowed; closing it is enough.
status_t _klock_node_(int fd);
status_t _kunlock_node_(int fd);

#ifdef __cplusplus
}
#endif

#endif
