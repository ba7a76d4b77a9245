/*
 * Starts, polls and reaps threads for the tests; a state is sampled about once a millisecond, so
 * one that passes faster can be missed.
 */
#include "ThreadWaits.h"

bool
WaitForState(thread_id thread, thread_state state)
{
	for (int attempt = 0; attempt < 5000; attempt++) {
		thread_info info;
		if (get_thread_info(thread, &info) == B_OK && info.state == state)
			return true;
		snooze(1000);
	}
	return false;
}

thread_id
StartThread(thread_func entry, void* data, const char* name)
{
	thread_id thread = spawn_thread(entry, name, B_NORMAL_PRIORITY, data);
	// A failed spawn gives a negative code, returned unresumed.
	if (thread > 0)
		resume_thread(thread);
	return thread;
}

status_t
ExitStatus(thread_id thread)
{
	status_t result = B_OK;
	status_t waited = wait_for_thread(thread, &result);
	return waited == B_OK ? result : waited;
}

int32
AcquireOnce(void* sem)
{
	return acquire_sem(*static_cast<sem_id*>(sem));
}
