// Helpers for tests that watch other threads block and end.
#ifndef VISTREL_TESTS_THREAD_WAITS_H
#define VISTREL_TESTS_THREAD_WAITS_H

#include "OS.h"

// Polls until the thread is in the state (for at most five seconds) and
// tells whether it got there.
bool WaitForState(thread_id thread, thread_state state);

// Waits for the thread and gives its exit status, or the failure of the
// wait itself.
status_t ExitStatus(thread_id thread);

// A thread entry that acquires the semaphore at data once and returns what
// that gave.
int32 AcquireOnce(void* sem);

// Spawns and resumes a thread that runs entry(data).
thread_id StartThread(thread_func entry, void* data, const char* name = "test thread");

#endif
