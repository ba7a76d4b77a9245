// Waits, bounded, until a condition holds: for tests that watch other
// threads. Thread rules: none of its own; the condition reads shared state
// safely by itself (atomics, locks).
#ifndef VISTREL_EVENTUALLY_H
#define VISTREL_EVENTUALLY_H

#include "OS.h"

// True once the test holds; false when the bound (microseconds) passed.
template<typename Test>
bool
eventually(Test test, bigtime_t bound = 5000000)
{
	bigtime_t deadline = system_time() + bound;
	while (!test()) {
		if (system_time() > deadline)
			return false;
		snooze(1000);
	}
	return true;
}

#endif
