// What the window's lock and the eye views pay for the kernel kit: a free
// semaphore taken and given back, a hand-over between two threads, a thread
// spawned and waited for, and a kill that ends a thread blocked on a
// semaphore.
//
//   build/bench/kernel/kernel_bench
#include "OS.h"

#include <benchmark/benchmark.h>

namespace {

void
AcquireReleaseFree(benchmark::State& state)
{
	sem_id sem = create_sem(1, "bench");
	for (auto _ : state) {
		acquire_sem(sem);
		release_sem(sem);
	}
	delete_sem(sem);
}
BENCHMARK(AcquireReleaseFree);

struct PingPong {
	sem_id ping;
	sem_id pong;
};

int32
Answer(void* data)
{
	auto* pair = static_cast<PingPong*>(data);
	while (acquire_sem(pair->ping) == B_OK)
		release_sem(pair->pong);
	return B_OK;
}

void
HandOverBetweenThreads(benchmark::State& state)
{
	PingPong pair{create_sem(0, "ping"), create_sem(0, "pong")};
	thread_id other = spawn_thread(Answer, "answer", B_NORMAL_PRIORITY, &pair);
	resume_thread(other);
	for (auto _ : state) {
		release_sem(pair.ping);
		acquire_sem(pair.pong);
	}
	delete_sem(pair.ping);
	wait_for_thread(other, nullptr);
	delete_sem(pair.pong);
}
BENCHMARK(HandOverBetweenThreads)->UseRealTime();

int32
Nothing(void*)
{
	return B_OK;
}

void
SpawnResumeWait(benchmark::State& state)
{
	for (auto _ : state) {
		thread_id thread = spawn_thread(Nothing, "short", B_NORMAL_PRIORITY, nullptr);
		resume_thread(thread);
		wait_for_thread(thread, nullptr);
	}
}
BENCHMARK(SpawnResumeWait)->UseRealTime();

int32
BlockForGood(void* sem)
{
	return acquire_sem(*static_cast<sem_id*>(sem));
}

// From kill_thread() to the end of wait_for_thread(), for a thread asleep on
// a semaphore: the bound of an eye view's destructor.
void
KillBlockedThread(benchmark::State& state)
{
	sem_id sem = create_sem(0, "never");
	for (auto _ : state) {
		state.PauseTiming();
		thread_id thread = spawn_thread(BlockForGood, "blocked", B_NORMAL_PRIORITY, &sem);
		resume_thread(thread);
		thread_info info;
		while (get_thread_info(thread, &info) == B_OK && info.state != B_THREAD_WAITING)
			snooze(100);
		state.ResumeTiming();
		kill_thread(thread);
		wait_for_thread(thread, nullptr);
	}
	delete_sem(sem);
}
BENCHMARK(KillBlockedThread)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
