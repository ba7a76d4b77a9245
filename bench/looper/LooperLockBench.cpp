// looper_lock_bench: what the looper's lock costs beside a pthread mutex,
// measured side by side in one run.
//
// - free: one thread takes and gives back the lock, again and again; the
//   time of one Lock() and Unlock() pair.
// - contended: N threads (2, 4, 16, and 100 as a panel of 100 eyes has)
//   each take the lock, count in a shared counter and spin a little inside,
//   give it back and spin a little outside, a fixed number of times; the
//   wall time per pair over all threads.
//
// Every figure is the median of some rounds (min beside it). The process is
// made multi-threaded before anything is timed, as the program always is
// (the C library takes a mutex without atomic instructions while a process
// has one thread). The targets: a free pair within a few nanoseconds, that
// is within 1.5 × the mutex's free pair, and a contended pair within 2 ×
// the mutex's.
//
//   looper_lock_bench [--rounds R]
#include "LooperLock.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kFreePairs = 10000000;
constexpr int kContendedPairs = 400000;
constexpr double kFreeRatioBound = 1.5;
constexpr double kContendedRatioBound = 2;

double
now_ns()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return now.tv_sec * 1e9 + now.tv_nsec;
}

// A little work that the compiler cannot drop.
void
work(int steps)
{
	for (int i = 0; i < steps; i++)
		asm volatile("" ::: "memory");
}

class MutexLock {
public:
	void Lock() { pthread_mutex_lock(&fMutex); }
	void Unlock() { pthread_mutex_unlock(&fMutex); }

private:
	pthread_mutex_t fMutex = PTHREAD_MUTEX_INITIALIZER;
};

class Looper {
public:
	void Lock() { fLock.Lock(); }
	void Unlock() { fLock.Unlock(); }

private:
	LooperLock fLock;
};

template<class L>
double
free_pair_ns()
{
	L lock;
	double start = now_ns();
	for (int i = 0; i < kFreePairs; i++) {
		lock.Lock();
		lock.Unlock();
	}
	return (now_ns() - start) / kFreePairs;
}

template<class L>
double
contended_pair_ns(int threads)
{
	L lock;
	long counter = 0;
	std::atomic<int> ready{0};
	std::atomic<bool> go{false};
	int each = kContendedPairs / threads;
	std::vector<std::thread> workers;
	for (int t = 0; t < threads; t++) {
		workers.emplace_back([&] {
			ready++;
			while (!go)
				std::this_thread::yield();
			for (int i = 0; i < each; i++) {
				lock.Lock();
				counter++;
				work(20);
				lock.Unlock();
				work(60);
			}
		});
	}
	while (ready != threads)
		std::this_thread::yield();
	double start = now_ns();
	go = true;
	for (std::thread& worker : workers)
		worker.join();
	double elapsed = now_ns() - start;
	if (counter != (long)each * threads)
		fprintf(stderr, "looper_lock_bench: %ld pairs counted, %ld made\n", counter,
			(long)each * threads);
	return elapsed / ((double)each * threads);
}

struct Pair {
	std::vector<double> looper;
	std::vector<double> mutex;
};

double
median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	size_t n = values.size();
	return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double
minimum(const std::vector<double>& values)
{
	return *std::min_element(values.begin(), values.end());
}

void
print_row(const char* label, const Pair& pair)
{
	printf("  %-28s %8.1f %8.1f   %8.1f %8.1f   %6.2fx\n", label, minimum(pair.looper),
		median(pair.looper), minimum(pair.mutex), median(pair.mutex),
		median(pair.looper) / median(pair.mutex));
}

}

int
main(int argc, char** argv)
{
	int rounds = 5;
	if (argc == 3 && strcmp(argv[1], "--rounds") == 0)
		rounds = atoi(argv[2]);
	if (rounds < 1 || (argc != 1 && argc != 3)) {
		fputs("usage: looper_lock_bench [--rounds R]\n", stderr);
		return 2;
	}
	std::thread([] {}).join();
	const int threadCounts[] = {2, 4, 16, 100};
	Pair free;
	std::vector<Pair> contended(sizeof threadCounts / sizeof threadCounts[0]);
	for (int round = 0; round < rounds; round++) {
		free.looper.push_back(free_pair_ns<Looper>());
		free.mutex.push_back(free_pair_ns<MutexLock>());
		for (size_t i = 0; i < contended.size(); i++) {
			contended[i].looper.push_back(contended_pair_ns<Looper>(threadCounts[i]));
			contended[i].mutex.push_back(contended_pair_ns<MutexLock>(threadCounts[i]));
		}
	}

	printf("looper_lock_bench: %d round(s); ns per Lock() and Unlock() pair\n", rounds);
	printf("  %-28s %17s   %17s   %s\n", "", "looper lock", "pthread mutex", "ratio");
	printf("  %-28s %8s %8s   %8s %8s   (medians)\n", "", "min", "median", "min", "median");
	print_row("free", free);
	bool contendedMet = true;
	double worst = 0;
	for (size_t i = 0; i < contended.size(); i++) {
		char label[64];
		snprintf(label, sizeof label, "contended, %d threads", threadCounts[i]);
		print_row(label, contended[i]);
		double ratio = median(contended[i].looper) / median(contended[i].mutex);
		worst = std::max(worst, ratio);
		contendedMet = contendedMet && ratio <= kContendedRatioBound;
	}
	double freeRatio = median(free.looper) / median(free.mutex);
	printf("\ntargets (medians)\n");
	printf("  3   free pair / pthread mutex                  %6.2fx   <= %5.1fx   %s\n", freeRatio,
		kFreeRatioBound, freeRatio <= kFreeRatioBound ? "met" : "missed");
	printf("  3   contended pair / pthread mutex, worst      %6.2fx   <= %5.1fx   %s\n", worst,
		kContendedRatioBound, contendedMet ? "met" : "missed");
	return 0;
}
