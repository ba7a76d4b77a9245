// The other process of the store's multi-process tests. Each mode plays one
// role against the test's own process, in the settings sandbox that the test
// put into the environment:
//
//   print-poll                   prints POLL_INTERVAL as the library loaded it
//   probe <path>                 exits 0 when the file's node lock is free,
//                                3 when another descriptor holds it, 2 on error
//   hold <app> <set> <ms>        loads the set, holds a transaction on it for
//                                ms milliseconds; prints "locked <us>" once it
//                                holds it and "released <us>" just before it
//                                ends it (monotonic microseconds)
//   stress <app> <s> <threads> <seed>
//                                runs threads that load, change, save, reload,
//                                dispose of and remove sets of the application
//                                for s seconds, and count a shared counter up
//                                in transactions; prints "increments <n>" and
//                                then "operations <n>", all calls counted
//   save-loop <app> <set> <max>  saves the set over and over with a counter
//                                and a blob of up to max bytes derived from it,
//                                until it is killed; prints "ready" after the
//                                first save
//
// Any unexpected status prints "error ..." and exits 1.
#include <Message.h>
#include <OS.h>
#include <PrefsPrivate.h>

#include <atomic>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

int64_t Now()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

[[noreturn]] void Fail(const char* what, status_t status)
{
	printf("error %s %#x\n", what, (unsigned)status);
	fflush(stdout);
	_exit(1);
}

void Expect(const char* what, status_t status)
{
	if (status != B_OK)
		Fail(what, status);
}

int Probe(const char* path)
{
	int fd = open(path, O_RDWR | O_CLOEXEC);
	if (fd < 0)
		return 2;
	status_t status = _klock_node_(fd);
	close(fd);
	if (status == B_OK)
		return 0;
	return status == B_BUSY ? 3 : 2;
}

int Hold(const char* app, const char* name, int milliseconds)
{
	_PREFHandle* handle;
	_PREFSet* set;
	Expect("init", PREFInit(app, &handle));
	Expect("load", PREFLoadSet(handle, name, true, &set));
	_PREFTransaction* transaction = NULL;
	Expect("begin", PREFBeginTransaction(set, &transaction));
	printf("locked %lld\n", (long long)Now());
	fflush(stdout);
	usleep(milliseconds * 1000);
	printf("released %lld\n", (long long)Now());
	fflush(stdout);
	Expect("end", PREFEndTransaction(transaction));
	Expect("dispose", PREFDisposeSet(&set));
	Expect("shutdown", PREFShutdown(handle));
	return 0;
}

// The sets that the stress threads work on, and the one that only ever
// changes inside a transaction.
struct SetName {
	const char* name;
	bool user;
};
const SetName kStressSets[] = {
	{"alpha", true}, {"beta", true}, {"dir/gamma", true}, {"dir/sub/delta", true},
	{"alpha", false}, {"epsilon", false},
};
const char* const kCounterSet = "counter";

int64 ReadCounter(_PREFSet* set)
{
	const void* data;
	ssize_t size;
	type_code type;
	if (PREFGetData(set, "count", &data, &size, &type) != B_OK)
		return 0;
	if (type != B_INT64_TYPE || size != sizeof(int64))
		Fail("counter type", B_BAD_TYPE);
	int64 value;
	memcpy(&value, data, sizeof(value));
	return value;
}

// One counter increment that no other thread or process may lose.
void CountUp(_PREFSet* counter)
{
	_PREFTransaction* transaction = NULL;
	Expect("counter begin", PREFBeginTransaction(counter, &transaction));
	Expect("counter reload", PREFReloadSet(counter));
	int64 value = ReadCounter(counter) + 1;
	Expect("counter set", PREFSetData(counter, "count", &value, sizeof(value), B_INT64_TYPE));
	Expect("counter save", PREFSaveSet(counter));
	Expect("counter end", PREFEndTransaction(transaction));
}

struct StressCounts {
	int64 increments = 0;
	int64 operations = 0;
};

StressCounts StressThread(const char* app, int64_t deadline, unsigned seed)
{
	_PREFHandle* handle;
	Expect("init", PREFInit(app, &handle));
	_PREFSet* counter;
	Expect("counter load", PREFLoadSet(handle, kCounterSet, true, &counter));

	std::vector<_PREFSet*> held;
	StressCounts counts;
	char bytes[300];
	while (Now() < deadline) {
		counts.operations++;
		int choice = rand_r(&seed) % 100;
		if (held.empty() || (choice < 20 && held.size() < 6)) {
			const SetName& which = kStressSets[rand_r(&seed) % std::size(kStressSets)];
			_PREFSet* set;
			Expect("load", PREFLoadSet(handle, which.name, which.user, &set));
			held.push_back(set);
			continue;
		}
		size_t index = rand_r(&seed) % held.size();
		_PREFSet* set = held[index];
		if (choice < 35) {
			char name[8];
			snprintf(name, sizeof(name), "k%d", rand_r(&seed) % 10);
			ssize_t size = 1 + rand_r(&seed) % sizeof(bytes);
			memset(bytes, rand_r(&seed), size);
			Expect("set", PREFSetData(set, name, bytes, size, B_RAW_TYPE));
		} else if (choice < 50) {
			Expect("save", PREFSaveSet(set));
		} else if (choice < 60) {
			// A file that was just created (or removed and created again)
			// holds no length yet; one that another thread or process
			// removed is not made again.
			status_t status = PREFReloadSet(set);
			if (status != B_OK && status != B_ERROR && status != B_ENTRY_NOT_FOUND)
				Fail("reload", status);
		} else if (choice < 75) {
			Expect("dispose", PREFDisposeSet(&held[index]));
			held.erase(held.begin() + index);
		} else if (choice < 80) {
			// A file that another thread or process removed first leaves
			// only the record to free.
			status_t status = PREFRemoveSet(set);
			if (status == B_OK || status == B_ENTRY_NOT_FOUND)
				held.erase(held.begin() + index);
			else if (status != PREF_IN_USE)
				Fail("remove", status);
		} else {
			CountUp(counter);
			counts.increments++;
		}
	}
	for (_PREFSet*& set : held)
		Expect("final dispose", PREFDisposeSet(&set));
	Expect("counter dispose", PREFDisposeSet(&counter));
	Expect("shutdown", PREFShutdown(handle));
	return counts;
}

int Stress(const char* app, int seconds, int threads, unsigned seed)
{
	int64_t deadline = Now() + (int64_t)seconds * 1000000;
	std::vector<std::thread> workers;
	std::vector<StressCounts> counts(threads);
	for (int i = 0; i < threads; i++) {
		workers.emplace_back([&, i] {
			counts[i] = StressThread(app, deadline, seed * 7919 + i);
		});
	}
	StressCounts total;
	for (int i = 0; i < threads; i++) {
		workers[i].join();
		total.increments += counts[i].increments;
		total.operations += counts[i].operations;
	}
	printf("increments %lld\noperations %lld\n", (long long)total.increments,
		(long long)total.operations);
	fflush(stdout);
	return 0;
}

int SaveLoop(const char* app, const char* name, int maxBlob)
{
	_PREFHandle* handle;
	_PREFSet* set;
	Expect("init", PREFInit(app, &handle));
	Expect("load", PREFLoadSet(handle, name, true, &set));
	std::vector<uint8> blob(maxBlob);
	for (int64 count = 1;; count++) {
		size_t size = 1 + (count * 997) % maxBlob;
		for (size_t i = 0; i < size; i++)
			blob[i] = (uint8)(count + i);
		Expect("set", PREFSetData(set, "count", &count, sizeof(count), B_INT64_TYPE));
		Expect("set", PREFSetData(set, "blob", blob.data(), size, B_RAW_TYPE));
		Expect("save", PREFSaveSet(set));
		if (count == 1) {
			puts("ready");
			fflush(stdout);
		}
	}
}

} // namespace

int main(int argc, char** argv)
{
	// A test that dies takes its workers with it.
	prctl(PR_SET_PDEATHSIG, SIGKILL);
	if (getppid() == 1)
		return 2;
	std::string mode = argc > 1 ? argv[1] : "";
	if (mode == "print-poll" && argc == 2) {
		printf("%lld\n", (long long)POLL_INTERVAL);
		return 0;
	}
	if (mode == "probe" && argc == 3)
		return Probe(argv[2]);
	if (mode == "hold" && argc == 5)
		return Hold(argv[2], argv[3], atoi(argv[4]));
	if (mode == "stress" && argc == 6)
		return Stress(argv[2], atoi(argv[3]), atoi(argv[4]), (unsigned)atoi(argv[5]));
	if (mode == "save-loop" && argc == 5)
		return SaveLoop(argv[2], argv[3], atoi(argv[4]));
	fprintf(stderr, "usage: prefs_worker print-poll | probe PATH | hold APP SET MS | "
		"stress APP SECONDS THREADS SEED | save-loop APP SET MAX\n");
	return 2;
}
