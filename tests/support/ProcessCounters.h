// What the kernel counts of this process, from /proc/self: how often a
// thread went to sleep (its voluntary context switches), for tests that a
// thread waits without waking now and then (a poll's time-out, a wait that
// looks again), and the process's write calls, for tests that something is
// answered without a request to a server.
//
// Thread rules: none of their own; any thread may ask about any thread.
#ifndef VISTREL_TESTS_PROCESS_COUNTERS_H
#define VISTREL_TESTS_PROCESS_COUNTERS_H

#include <sys/types.h>

// The sleeps so far of the thread with that kernel id; -1 when it is gone.
long thread_sleeps(pid_t thread);
// The same for this process's thread of that name (the first one found).
long thread_sleeps_named(const char* name);
// The write calls of every thread of this process so far; -1 when unknown.
long write_calls();

#endif
