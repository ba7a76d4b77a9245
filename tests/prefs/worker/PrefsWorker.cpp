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
//                                and change them inside transactions for s
//                                seconds, and count a shared counter up in
//                                transactions; prints "increments <n>" and
//                                then "operations <n>", all calls counted
//   save-loop <app> <set> <max>  saves the set over and over with a counter
//                                and a blob of up to max bytes derived from it,
//                                until it is killed; prints "ready" after the
//                                first save
//   save-generations <app> <set> <bytes>
//                                saves the set over and over, each save one
//                                generation: "generation" and 16 entries of
//                                bytes / 16 bytes derived from it, going on
//                                from the generation the set holds, until it
//                                is killed; prints "ready" after the first
//   cross <app> <own> <other> <rounds>
//                                one thread holds a transaction on the own
//                                set in each round (reload, change, save,
//                                a pause), another loads, changes and saves
//                                the other set; prints "done" when both end
//   full-disk <dir> <app>        in a mount namespace of its own, mounts a
//                                256 KB tmpfs on dir, keeps its user settings
//                                there, fills it, then makes it read-only,
//                                printing what the saves and loads gave
//                                ("skip <why>" when it may not mount)
//   file-limit <app>             under a 32 KB file size limit (SIGXFSZ left
//                                as it is), saves a set that fits and one
//                                that does not, printing what they gave
//   room <dir> <app> <blob> <free> <limit> <saves> <change>
//                                in a mount namespace of its own, mounts a
//                                256 KB tmpfs on dir (with dir "-", keeps
//                                to the sandbox), keeps its user settings
//                                there, leaves <free> bytes of the file
//                                system free (-1: what is left; +N: N bytes,
//                                once the first save is made), sets the
//                                file size limit to <limit> bytes (0: none),
//                                saves a set of a counter and a blob of
//                                <blob> bytes, and saves it <saves> times
//                                more, changing every byte of the blob
//                                ("all") or the counter alone ("one");
//                                prints "save <n> <status>" for each, then
//                                "fresh <status> <blob bytes> <counter>"
//                                for a fresh load ("skip <why>" when it may
//                                not mount)
//   load-cost <app> <set>        loads the set and prints "load <status>
//                                <kilobytes>", the growth of the process's
//                                largest resident size that the load cost
//   read-only <app> <set>        loads, reloads, saves and disposes of a set
//                                it may not write, printing what each gave
//   special <app> <set>          loads a set whose path is not a regular file;
//                                then loads <set>.ok, puts a FIFO in the
//                                place of its file and reloads, saves, begins
//                                and removes it, printing what each gave
//   as-nobody <mode> <args...>   runs a mode as uid and gid 65534 when root
//
// Any unexpected status prints "error ..." and exits 1.
#include <Message.h>
#include <OS.h>
#include <libprefs.h>

#include <algorithm>
#include <atomic>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

int64_t
Now()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

[[noreturn]] void
Fail(const char* what, status_t status)
{
	printf("error %s %#x\n", what, (unsigned)status);
	fflush(stdout);
	_exit(1);
}

void
Expect(const char* what, status_t status)
{
	if (status != B_OK)
		Fail(what, status);
}

int
Probe(const char* path)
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

int
Hold(const char* app, const char* name, int milliseconds)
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
	{"alpha", true},
	{"beta", true},
	{"dir/gamma", true},
	{"dir/sub/delta", true},
	{"alpha", false},
	{"epsilon", false},
};
const char* const kCounterSet = "counter";

int64
ReadCounter(_PREFSet* set)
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
void
CountUp(_PREFSet* counter)
{
	_PREFTransaction* transaction = NULL;
	Expect("counter begin", PREFBeginTransaction(counter, &transaction));
	Expect("counter reload", PREFReloadSet(counter));
	int64 value = ReadCounter(counter) + 1;
	Expect("counter set", PREFSetData(counter, "count", &value, sizeof(value), B_INT64_TYPE));
	Expect("counter save", PREFSaveSet(counter));
	Expect("counter end", PREFEndTransaction(transaction));
}

// A client transaction on one of the thread's sets, while other threads and
// processes save, reload, dispose of and remove the same sets.
void
ChangeInATransaction(_PREFSet* set, int value)
{
	_PREFTransaction* transaction = NULL;
	Expect("begin", PREFBeginTransaction(set, &transaction));
	status_t status = PREFReloadSet(set);
	if (status != B_OK && status != B_ERROR)
		Fail("reload in a transaction", status);
	Expect("set in a transaction", PREFSetData(set, "t", &value, sizeof(value), B_INT32_TYPE));
	Expect("save in a transaction", PREFSaveSet(set));
	Expect("end", PREFEndTransaction(transaction));
}

struct StressCounts {
	int64 increments = 0;
	int64 operations = 0;
};

StressCounts
StressThread(const char* app, int64_t deadline, unsigned seed)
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
		} else if (choice < 90) {
			CountUp(counter);
			counts.increments++;
		} else {
			ChangeInATransaction(set, rand_r(&seed));
		}
	}
	for (_PREFSet*& set : held)
		Expect("final dispose", PREFDisposeSet(&set));
	Expect("counter dispose", PREFDisposeSet(&counter));
	Expect("shutdown", PREFShutdown(handle));
	return counts;
}

int
Stress(const char* app, int seconds, int threads, unsigned seed)
{
	int64_t deadline = Now() + (int64_t)seconds * 1000000;
	std::vector<std::thread> workers;
	std::vector<StressCounts> counts(threads);
	for (int i = 0; i < threads; i++) {
		workers.emplace_back([&, i] { counts[i] = StressThread(app, deadline, seed * 7919 + i); });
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

int
SaveLoop(const char* app, const char* name, int maxBlob)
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

// One generation of the save-generations mode: every entry's bytes follow
// from the generation and the entry's number.
const int kGenerationParts = 16;

uint8
GenerationByte(int64 generation, int part, size_t index)
{
	return (uint8)(generation * 31 + part * 7 + index);
}

int
SaveGenerations(const char* app, const char* name, size_t bytes)
{
	_PREFHandle* handle;
	_PREFSet* set;
	Expect("init", PREFInit(app, &handle));
	Expect("load", PREFLoadSet(handle, name, true, &set));
	// Generations go on from what an earlier, killed run saved.
	int64 first = 1;
	const void* data;
	ssize_t size;
	type_code type;
	if (PREFGetData(set, "generation", &data, &size, &type) == B_OK && size == sizeof(int64)) {
		memcpy(&first, data, sizeof(first));
		first++;
	}
	size_t partSize = bytes / kGenerationParts;
	std::vector<uint8> part(partSize);
	for (int64 generation = first;; generation++) {
		Expect("set",
			PREFSetData(set, "generation", &generation, sizeof(generation), B_INT64_TYPE));
		for (int i = 0; i < kGenerationParts; i++) {
			for (size_t j = 0; j < partSize; j++)
				part[j] = GenerationByte(generation, i, j);
			char entry[16];
			snprintf(entry, sizeof(entry), "part%d", i);
			Expect("set", PREFSetData(set, entry, part.data(), partSize, B_RAW_TYPE));
		}
		Expect("save", PREFSaveSet(set));
		if (generation == first) {
			puts("ready");
			fflush(stdout);
		}
	}
}

// The cross mode's thread that holds transactions on its own set.
void
HoldRounds(_PREFHandle* handle, const char* name, int rounds)
{
	_PREFSet* set;
	Expect("own load", PREFLoadSet(handle, name, true, &set));
	for (int64 round = 1; round <= rounds; round++) {
		_PREFTransaction* transaction = NULL;
		Expect("own begin", PREFBeginTransaction(set, &transaction));
		status_t status = PREFReloadSet(set);
		if (status != B_OK && status != B_ERROR)
			Fail("own reload", status);
		Expect("own set", PREFSetData(set, "round", &round, sizeof(round), B_INT64_TYPE));
		Expect("own save", PREFSaveSet(set));
		usleep(200000);
		Expect("own save again", PREFSaveSet(set));
		Expect("own end", PREFEndTransaction(transaction));
		usleep(20000);
	}
	Expect("own dispose", PREFDisposeSet(&set));
}

// The cross mode's thread that saves the other process's set.
void
SaveRounds(_PREFHandle* handle, const char* name, int rounds)
{
	for (int64 round = 1; round <= rounds; round++) {
		_PREFSet* set;
		Expect("other load", PREFLoadSet(handle, name, true, &set));
		Expect("other set", PREFSetData(set, "visit", &round, sizeof(round), B_INT64_TYPE));
		Expect("other save", PREFSaveSet(set));
		Expect("other dispose", PREFDisposeSet(&set));
		usleep(50000);
	}
}

int
Cross(const char* app, const char* own, const char* other, int rounds)
{
	_PREFHandle* handle;
	Expect("init", PREFInit(app, &handle));
	std::thread holder(HoldRounds, handle, own, rounds);
	std::thread saver(SaveRounds, handle, other, rounds);
	holder.join();
	saver.join();
	Expect("shutdown", PREFShutdown(handle));
	puts("done");
	fflush(stdout);
	return 0;
}

void
Report(const char* what, status_t status)
{
	printf("%s %s\n", what, strerror_status(status));
	fflush(stdout);
}

// The size of the blob entry of a set, or -1.
ssize_t
BlobSize(_PREFSet* set)
{
	const void* data;
	ssize_t size;
	type_code type;
	return PREFGetData(set, "blob", &data, &size, &type) == B_OK ? size : -1;
}

// Saves a blob of the given size into the set.
status_t
SaveBlob(_PREFSet* set, size_t size)
{
	std::vector<uint8> blob(size, 0x5a);
	status_t status = PREFSetData(set, "blob", blob.data(), size, B_RAW_TYPE);
	return status == B_OK ? PREFSaveSet(set) : status;
}

// What a fresh handle loads of the set: its status and blob size.
void
ReportFreshLoad(const char* what, const char* app)
{
	_PREFHandle* handle;
	_PREFSet* set = NULL;
	Expect("fresh init", PREFInit(app, &handle));
	status_t status = PREFLoadSet(handle, "set", true, &set);
	printf("%s %s %zd\n", what, strerror_status(status),
		set != NULL ? BlobSize(set) : (ssize_t)-1);
	fflush(stdout);
	if (set != NULL)
		PREFDisposeSet(&set);
	PREFShutdown(handle);
}

int
FullDisk(const char* dir, const char* app)
{
	if (unshare(CLONE_NEWNS) != 0 || mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0
		|| mount("tmpfs", dir, "tmpfs", 0, "size=256k") != 0) {
		printf("skip cannot mount a small tmpfs: %s\n", strerror(errno));
		return 0;
	}
	std::string user = std::string(dir) + "/user";
	mkdir(user.c_str(), 0777);
	setenv("XDG_CONFIG_HOME", user.c_str(), 1);

	_PREFHandle* handle;
	_PREFSet* set;
	Expect("init", PREFInit(app, &handle));
	Expect("load", PREFLoadSet(handle, "set", true, &set));
	Report("first", SaveBlob(set, 64 * 1024));

	// Whatever room is left goes to a filler file.
	std::string filler = std::string(dir) + "/filler";
	int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
	std::vector<char> chunk(4096, 'f');
	while (write(fd, chunk.data(), chunk.size()) > 0) {
	}
	close(fd);

	Report("grown", SaveBlob(set, 128 * 1024));
	Report("reload", PREFReloadSet(set));
	printf("blob %zd\n", BlobSize(set));
	fflush(stdout);
	ReportFreshLoad("fresh", app);

	unlink(filler.c_str());
	if (mount(NULL, dir, NULL, MS_REMOUNT | MS_RDONLY, "size=256k") != 0) {
		printf("skip cannot remount read-only: %s\n", strerror(errno));
		return 0;
	}
	Report("read-only save", SaveBlob(set, 1024));
	Report("read-only reload", PREFReloadSet(set));
	Expect("dispose", PREFDisposeSet(&set));
	ReportFreshLoad("read-only fresh", app);
	Expect("shutdown", PREFShutdown(handle));
	return 0;
}

int
FileLimit(const char* app)
{
	struct rlimit limit;
	getrlimit(RLIMIT_FSIZE, &limit);
	limit.rlim_cur = 32 * 1024;
	if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
		Fail("setrlimit", status_from_errno(errno));

	_PREFHandle* handle;
	_PREFSet* set;
	Expect("init", PREFInit(app, &handle));
	Expect("load", PREFLoadSet(handle, "set", true, &set));
	// A save needs room for the set twice over.
	Report("fits", SaveBlob(set, 12 * 1024));
	Report("too large", SaveBlob(set, 64 * 1024));
	Expect("dispose", PREFDisposeSet(&set));
	Expect("shutdown", PREFShutdown(handle));
	ReportFreshLoad("fresh", app);
	return 0;
}

// The room mode's set: the counter, and a blob whose every byte follows
// from the blob's own generation.
status_t
SaveRoomSet(_PREFSet* set, size_t size, int32 counter, int32 blobGeneration)
{
	std::vector<uint8> blob(size);
	for (size_t i = 0; i < size; i++)
		blob[i] = (uint8)(blobGeneration * 131 + i + (i >> 12));
	status_t status = PREFSetData(set, "blob", blob.data(), size, B_RAW_TYPE);
	if (status == B_OK)
		status = PREFSetData(set, "counter", &counter, sizeof(counter), B_INT32_TYPE);
	return status == B_OK ? PREFSaveSet(set) : status;
}

// Fills the file system at dir but for freeBytes.
void
LeaveFree(const char* dir, long long freeBytes)
{
	struct statvfs info;
	if (statvfs(dir, &info) != 0)
		Fail("statvfs", status_from_errno(errno));
	long long room = (long long)info.f_bavail * info.f_frsize - freeBytes;
	std::string filler = std::string(dir) + "/filler";
	int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
	std::vector<char> chunk(4096, 'f');
	for (long long written = 0; written < room;) {
		ssize_t put = write(fd, chunk.data(),
			std::min<long long>((long long)chunk.size(), room - written));
		if (put <= 0)
			break;
		written += put;
	}
	close(fd);
}

int
Room(const char* dir, const char* app, size_t blob, const char* freeBytes, rlim_t limitBytes,
	int saves, bool changeAll)
{
	std::string settings = ".";
	if (strcmp(dir, "-") != 0) {
		if (unshare(CLONE_NEWNS) != 0 || mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0
			|| mount("tmpfs", dir, "tmpfs", 0, "size=256k") != 0) {
			printf("skip cannot mount a small tmpfs: %s\n", strerror(errno));
			return 0;
		}
		settings = std::string(dir) + "/user";
		mkdir(settings.c_str(), 0777);
		setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
	}

	const bool small = strcmp(dir, "-") != 0;
	const bool fillLater = freeBytes[0] == '+';
	if (small && !fillLater && atoll(freeBytes) >= 0)
		LeaveFree(dir, atoll(freeBytes));
	if (limitBytes != 0) {
		struct rlimit limit;
		getrlimit(RLIMIT_FSIZE, &limit);
		limit.rlim_cur = limitBytes;
		if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
			Fail("setrlimit", status_from_errno(errno));
	}

	_PREFHandle* handle;
	_PREFSet* set;
	Expect("init", PREFInit(app, &handle));
	Expect("load", PREFLoadSet(handle, "set", true, &set));
	Report("save 0", SaveRoomSet(set, blob, 0, 0));
	if (small && fillLater)
		LeaveFree(dir, atoll(freeBytes + 1));

	for (int32 save = 1; save <= saves; save++) {
		std::string what = "save " + std::to_string(save);
		Report(what.c_str(), SaveRoomSet(set, blob, save, changeAll ? save : 0));
	}
	Expect("dispose", PREFDisposeSet(&set));

	Expect("fresh init", PREFInit(app, &handle));
	status_t status = PREFLoadSet(handle, "set", true, &set);
	int32 counter = -1;
	const void* data;
	ssize_t size;
	type_code type;
	if (status == B_OK && PREFGetData(set, "counter", &data, &size, &type) == B_OK)
		memcpy(&counter, data, sizeof(counter));
	printf("fresh %s %zd %d\n", strerror_status(status), set != NULL ? BlobSize(set) : (ssize_t)-1,
		(int)counter);
	fflush(stdout);
	if (set != NULL)
		PREFDisposeSet(&set);
	Expect("fresh shutdown", PREFShutdown(handle));
	Expect("shutdown", PREFShutdown(handle));
	return 0;
}

int
LoadCost(const char* app, const char* name)
{
	_PREFHandle* handle;
	_PREFSet* set = NULL;
	Expect("init", PREFInit(app, &handle));
	struct rusage before;
	getrusage(RUSAGE_SELF, &before);
	status_t status = PREFLoadSet(handle, name, true, &set);
	struct rusage after;
	getrusage(RUSAGE_SELF, &after);
	printf("load %s %ld\n", strerror_status(status), after.ru_maxrss - before.ru_maxrss);
	fflush(stdout);
	if (set != NULL)
		PREFDisposeSet(&set);
	Expect("shutdown", PREFShutdown(handle));
	return 0;
}

int
ReadOnly(const char* app, const char* name)
{
	_PREFHandle* handle;
	_PREFSet* set = NULL;
	Expect("init", PREFInit(app, &handle));
	status_t status = PREFLoadSet(handle, name, true, &set);
	printf("load %s %d\n", strerror_status(status),
		set != NULL ? (int)PREFGetMessage(set)->CountNames(B_ANY_TYPE) : -1);
	fflush(stdout);
	if (set == NULL)
		return 1;
	Report("reload", PREFReloadSet(set));
	int32 value = 7;
	Expect("set", PREFSetData(set, "mine", &value, sizeof(value), B_INT32_TYPE));
	Report("save", PREFSaveSet(set));
	Report("dispose", PREFDisposeSet(&set));
	Report("shutdown", PREFShutdown(handle));
	return 0;
}

int
Special(const char* app, const char* name)
{
	_PREFHandle* handle;
	_PREFSet* set = NULL;
	Expect("init", PREFInit(app, &handle));
	Report("load", PREFLoadSet(handle, name, true, &set));
	Report("load existing", PREFLoadSetEtc(handle, name, true, PREF_LOAD_EXISTING, &set));

	std::string loaded = std::string(name) + ".ok";
	Expect("load regular", PREFLoadSet(handle, loaded.c_str(), true, &set));
	std::string path = std::string(getenv("XDG_CONFIG_HOME")) + "/_LP_" + app + "/" + loaded;
	if (unlink(path.c_str()) != 0 || mkfifo(path.c_str(), 0666) != 0)
		Fail("fifo", status_from_errno(errno));
	Report("reload", PREFReloadSet(set));
	Report("save", PREFSaveSet(set));
	_PREFTransaction* transaction = NULL;
	Report("begin", PREFBeginTransaction(set, &transaction));
	status_t removed = PREFRemoveSet(set);
	Report("remove", removed);
	if (removed != B_OK)
		Report("dispose", PREFDisposeSet(&set));
	Report("shutdown", PREFShutdown(handle));
	return 0;
}

int Dispatch(int argc, char** argv);

int
AsNobody(int argc, char** argv)
{
	if (geteuid() == 0) {
		if (setgroups(0, NULL) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
			Fail("dropping to nobody", status_from_errno(errno));
		// A change of user clears the signal that the test's end sends.
		prctl(PR_SET_PDEATHSIG, SIGKILL);
	}
	return Dispatch(argc, argv);
}

int
Dispatch(int argc, char** argv)
{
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
	if (mode == "save-generations" && argc == 5)
		return SaveGenerations(argv[2], argv[3], strtoul(argv[4], NULL, 10));
	if (mode == "cross" && argc == 6)
		return Cross(argv[2], argv[3], argv[4], atoi(argv[5]));
	if (mode == "full-disk" && argc == 4)
		return FullDisk(argv[2], argv[3]);
	if (mode == "file-limit" && argc == 3)
		return FileLimit(argv[2]);
	if (mode == "room" && argc == 9) {
		return Room(argv[2], argv[3], strtoul(argv[4], NULL, 10), argv[5],
			strtoul(argv[6], NULL, 10), atoi(argv[7]), strcmp(argv[8], "all") == 0);
	}
	if (mode == "load-cost" && argc == 4)
		return LoadCost(argv[2], argv[3]);
	if (mode == "read-only" && argc == 4)
		return ReadOnly(argv[2], argv[3]);
	if (mode == "special" && argc == 4)
		return Special(argv[2], argv[3]);
	if (mode == "as-nobody" && argc > 2)
		return AsNobody(argc - 1, argv + 1);
	fprintf(stderr,
		"usage: prefs_worker print-poll | probe PATH | hold APP SET MS | "
		"stress APP SECONDS THREADS SEED | save-loop APP SET MAX | "
		"save-generations APP SET BYTES | cross APP OWN OTHER ROUNDS | "
		"full-disk DIR APP | file-limit APP | room DIR APP BLOB FREE LIMIT SAVES CHANGE | "
		"load-cost APP SET | read-only APP SET | special APP SET | "
		"as-nobody MODE ...\n");
	return 2;
}

} // namespace

int
main(int argc, char** argv)
{
	// A test that dies takes its workers with it.
	prctl(PR_SET_PDEATHSIG, SIGKILL);
	if (getppid() == 1)
		return 2;
	return Dispatch(argc, argv);
}
