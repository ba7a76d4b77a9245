// Helpers for tests that watch other threads block and end.
#ifndef VISTREL_TESTS_THREAD_WAITS_H
#define VISTREL_TESTS_THREAD_WAITS_H

#include "OS.h"

// Polls until the thread is in the state (for at most five seconds) and
// tells whether it got there.
bool WaitForState(thread_id thread, thread_state state);

// Spawns and resumes a thread that runs entry(data).
thread_id StartThread(thread_func entry, void* data, const char* name = "test thread");

#endif
