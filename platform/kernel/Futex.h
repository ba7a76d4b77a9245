// The Linux futex on a 32-bit word of this process: a thread sleeps while
// the word holds the value it expects, and another wakes it after changing
// the word. The kernel compares and sleeps in one step, so a change made
// before the sleep begins is never slept through.
//
// Only the kernel kit and the lock of a looper use it, and those through
// KernelThread::WaitOnWord(), which lets kill_thread() end the wait.
//
// Thread rules: any thread may call either function at any time. Wake() is
// also safe on a word whose memory was freed meanwhile: it only asks the
// kernel, which at worst wakes a sleeper on reused memory for nothing.
#ifndef VISTREL_FUTEX_H
#define VISTREL_FUTEX_H

#include "SupportDefs.h"

#include <atomic>

class Futex {
public:
	// Sleeps while *word == expected, until a Wake() or the deadline (a
	// system_time() value; WaitChannel::kNoDeadline for none). B_OK when
	// woken, when the word did not hold expected, or on a signal (the
	// caller looks at the word again in every case); B_TIMED_OUT once the
	// deadline has passed.
	static status_t Wait(std::atomic<uint32>* word, uint32 expected, bigtime_t deadline);
	// The same without first looking whether the deadline has passed (the
	// kernel then returns at once): one system call and nothing else.
	static status_t WaitUntil(std::atomic<uint32>* word, uint32 expected, bigtime_t deadline);
	// Wakes up to count threads sleeping on the word.
	static void Wake(std::atomic<uint32>* word, int32 count);
};

#endif
