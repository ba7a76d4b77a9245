// What the window's lock and the eye views pay for the kernel kit: a free
// semaphore taken and given back, a hand-over between two threads, a
// semaphore taken as a lock by many threads at once (as a panel's eyes take
// their window's lock), a thread spawned and waited for, and a kill that
// ends a thread blocked on a semaphore.
//
//   build/bench/kernel/kernel_bench
#include "OS.h"

#include <benchmark/benchmark.h>

#include <vector>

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

struct Contended {
	sem_id lock;
	int32 rounds;
	int64 value = 0;
};

int32
TakeInTurn(void* data)
{
	auto* contended = static_cast<Contended*>(data);
	for (int32 i = 0; i < contended->rounds; i++) {
		if (acquire_sem(contended->lock) != B_OK)
			return B_ERROR;
		contended->value++;
		release_sem(contended->lock);
	}
	return B_OK;
}

// N threads take one semaphore as a lock 200 times each; the process's CPU
// time per hand-over shows what a release costs while many wait.
void
ContendedLock(benchmark::State& state)
{
	int32 threads = (int32)state.range(0);
	Contended contended{create_sem(1, "contended"), 200};
	std::vector<thread_id> ids((size_t)threads);
	for (auto _ : state) {
		for (thread_id& id : ids)
			id = spawn_thread(TakeInTurn, "taker", B_NORMAL_PRIORITY, &contended);
		for (thread_id id : ids)
			resume_thread(id);
		for (thread_id id : ids)
			wait_for_thread(id, nullptr);
	}
	state.SetItemsProcessed(state.iterations() * threads * contended.rounds);
	delete_sem(contended.lock);
}
BENCHMARK(ContendedLock)->Arg(2)->Arg(16)->Arg(100)->MeasureProcessCPUTime()->UseRealTime();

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
