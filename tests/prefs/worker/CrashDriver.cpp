// Child-process driver of the crash tests: saves generations of one set
// while the calls the store makes on the set's file are watched, and loads
// what a crash left.
//
// The program defines the file calls that the store makes (pwrite,
// pwritev, ftruncate, fdatasync, fsync) itself, so that the store's calls
// come here first; each is passed on to the C library. Calls on the set's
// file, and fsync() of the directory that holds it, are "operations",
// counted from 0 in the order they are made:
//
//   record <log> <saves> [<k> <keep>]
//                               saves <saves> generations and adds every
//                               operation, with its bytes, to <log>, and a
//                               mark before each save and after each that
//                               returned B_OK; with <k> and <keep>, ends at
//                               operation k as die does, logging what it
//                               made of it
//   die <k> <keep> <saves>      saves as record does, without a log, and ends
//                               the process at operation k: a write first
//                               writes its first <keep> pages of the file
//                               (all of them for -1), as a process killed in
//                               a write keeps what the kernel copied before
//                               it saw the signal, between two pages;
//                               another operation is made when <keep> is -1
//                               and not otherwise
//   fail <k> <errno> <saves>    operation k fails with errno, unmade; prints
//                               "save <generation> <status>" for every save
//   later <signal> <saves> [<k> <keep>]
//                               loads the set, prints "loaded", waits until
//                               the file <signal> exists, then saves as die
//                               does (as plain saves without <k>): a
//                               process that loaded before others saved.
//                               Its generations go on from the loaded one
//                               plus 1000, so that they tell its saves from
//                               the others' and come after them;
//                               with $PREFS_CRASH_LOG set, it adds to that
//                               log as record does
//   load                        loads the set and prints "gen <g> whole",
//                               "gen <g> mixed" or "error <status text>"
//   load-many                   reads settings homes from standard input, one
//                               per line, and loads the set of each in a
//                               process of its own, printing "<home> " and
//                               what load prints
//
// Operations are counted from the first save's. The set is "set" of the
// application "app" in $XDG_CONFIG_HOME. A save of
// generation g holds "generation" (g) and "blob", whose size and bytes
// follow from g; every third save changes only "generation", so that saves
// of few changed bytes are made too. Saves go on from the generation the
// set holds.
#include <Message.h>
#include <OS.h>
#include <libprefs.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char kApp[] = "app";
const size_t kPage = 4096;
const char kSet[] = "set";

// The log's records: a byte of kind, the offset and the length as 64-bit
// words, then the length's bytes for a write.
enum Kind : uint8 { kWrite = 1, kTruncate, kSync, kDirectorySync, kBegin, kReturned };

enum class Mode { kPlain, kRecord, kDie, kFail };

Mode sMode = Mode::kPlain;
int sLog = -1;
long sOperation = 0;
// Operations are counted, and die or fail, only once the saves begin.
bool sCounting = false;
long sTarget = -1;
long sKeep = 0;
int sErrno = 0;
struct stat sFile;
bool sFileKnown = false;
struct stat sDirectory;
std::string sPath;
std::string sDirectoryPath;

template<typename Function>
Function
Next(const char* name)
{
	return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool
Same(const struct stat& a, const struct stat& b)
{
	return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a descriptor is the set's file (it may have been made since the
// program started).
bool
IsSetFile(int fd)
{
	if (sMode == Mode::kPlain)
		return false;
	struct stat info;
	if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
		return false;
	if (!sFileKnown) {
		if (stat(sPath.c_str(), &sFile) != 0)
			return false;
		sFileKnown = true;
	}
	return Same(info, sFile);
}

bool
IsSetDirectory(int fd)
{
	if (sMode == Mode::kPlain)
		return false;
	struct stat info;
	return fstat(fd, &info) == 0 && Same(info, sDirectory);
}

void
Log(Kind kind, uint64 offset, uint64 length, const void* bytes)
{
	if (sLog < 0)
		return;
	using Write = ssize_t (*)(int, const void*, size_t);
	static Write realWrite = Next<Write>("write");
	char header[17];
	header[0] = kind;
	memcpy(header + 1, &offset, 8);
	memcpy(header + 9, &length, 8);
	if (realWrite(sLog, header, sizeof(header)) != sizeof(header)
		|| (bytes != nullptr && realWrite(sLog, bytes, length) != (ssize_t)length)) {
		perror("log");
		_exit(3);
	}
}

// What happens to operation number sOperation: 0 to make it, 1 to fail it,
// or the process ends.
int
Decide(bool isWrite, int fd, const void* bytes, size_t length, off_t offset)
{
	if (!sCounting)
		return 0;
	long number = sOperation++;
	if (number != sTarget)
		return 0;
	if (sMode == Mode::kFail) {
		errno = sErrno;
		return 1;
	}
	if (sMode == Mode::kDie) {
		if (isWrite && sKeep != 0) {
			// Up to the end of the sKeep-th page of the file that the write
			// touches.
			size_t keep = length;
			if (sKeep > 0) {
				size_t end = ((size_t)offset / kPage + sKeep) * kPage;
				if (end - offset < keep)
					keep = end - offset;
			}
			using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
			static Pwrite realPwrite = Next<Pwrite>("pwrite64");
			if (realPwrite(fd, bytes, keep, offset) != (ssize_t)keep)
				_exit(4);
			Log(kWrite, offset, keep, bytes);
		}
		if (!isWrite && sKeep < 0)
			return -1;
		_exit(0);
	}
	return 0;
}

ssize_t
WriteAt(int fd, const void* bytes, size_t length, off_t offset)
{
	using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
	static Pwrite realPwrite = Next<Pwrite>("pwrite64");
	if (!IsSetFile(fd))
		return realPwrite(fd, bytes, length, offset);
	if (Decide(true, fd, bytes, length, offset) == 1)
		return -1;
	ssize_t written = realPwrite(fd, bytes, length, offset);
	if (written > 0)
		Log(kWrite, offset, written, bytes);
	return written;
}

// Runs a size or sync operation, after its decision.
template<typename Call>
int
Operation(int fd, Kind kind, uint64 offset, Call call)
{
	int decision = Decide(false, fd, nullptr, 0, 0);
	if (decision == 1)
		return -1;
	int result = call();
	if (result == 0)
		Log(kind, offset, 0, nullptr);
	if (decision == -1)
		_exit(0);
	return result;
}

int
Truncate(int fd, off_t size)
{
	using Ftruncate = int (*)(int, off_t);
	static Ftruncate realFtruncate = Next<Ftruncate>("ftruncate64");
	if (!IsSetFile(fd))
		return realFtruncate(fd, size);
	return Operation(fd, kTruncate, size, [&] { return realFtruncate(fd, size); });
}

int
Sync(int fd, const char* name)
{
	using SyncCall = int (*)(int);
	SyncCall real = Next<SyncCall>(name);
	if (IsSetFile(fd))
		return Operation(fd, kSync, 0, [&] { return real(fd); });
	if (IsSetDirectory(fd))
		return Operation(fd, kDirectorySync, 0, [&] { return real(fd); });
	return real(fd);
}

} // namespace

extern "C" {

ssize_t
pwrite(int fd, const void* bytes, size_t length, off_t offset)
{
	return WriteAt(fd, bytes, length, offset);
}

ssize_t
pwrite64(int fd, const void* bytes, size_t length, off_t offset)
{
	return WriteAt(fd, bytes, length, offset);
}

ssize_t
pwritev(int fd, const struct iovec* vector, int count, off_t offset)
{
	// Passed on piece by piece, so that each piece is an operation of its
	// own as the store's writes are.
	ssize_t total = 0;
	for (int i = 0; i < count; i++) {
		ssize_t written = WriteAt(fd, vector[i].iov_base, vector[i].iov_len, offset + total);
		if (written < 0)
			return total > 0 ? total : -1;
		total += written;
		if ((size_t)written < vector[i].iov_len)
			break;
	}
	return total;
}

ssize_t
pwritev64(int fd, const struct iovec* vector, int count, off_t offset)
{
	return pwritev(fd, vector, count, offset);
}

int
ftruncate(int fd, off_t size)
{
	return Truncate(fd, size);
}

int
ftruncate64(int fd, off_t size)
{
	return Truncate(fd, size);
}

int
fdatasync(int fd)
{
	return Sync(fd, "fdatasync");
}

int
fsync(int fd)
{
	return Sync(fd, "fsync");
}

} // extern "C"

namespace {

const size_t kBlobSizes[] = {40, 3000, 9000, 200, 70000, 5000, 150000, 100, 12000, 1, 4096, 20000};

int32
BlobGeneration(int32 generation)
{
	return generation % 3 == 2 ? generation - 1 : generation;
}

std::string
Blob(int32 generation)
{
	int32 blob = BlobGeneration(generation);
	std::string bytes(kBlobSizes[blob % (sizeof(kBlobSizes) / sizeof(kBlobSizes[0]))], '\0');
	for (size_t i = 0; i < bytes.size(); i++)
		bytes[i] = (char)(blob * 131 + i * 7 + (i >> 8));
	return bytes;
}

int32
GenerationOf(_PREFSet* set)
{
	const void* data;
	ssize_t size;
	type_code type;
	int32 generation = 0;
	if (PREFGetData(set, "generation", &data, &size, &type) == B_OK && size == sizeof(generation))
		memcpy(&generation, data, sizeof(generation));
	return generation;
}

bool
IsWhole(_PREFSet* set, int32 generation)
{
	if (generation == 0)
		return PREFGetMessage(set)->CountNames(B_ANY_TYPE) == 0;
	const void* data;
	ssize_t size;
	type_code type;
	if (PREFGetData(set, "blob", &data, &size, &type) != B_OK)
		return false;
	std::string blob = Blob(generation);
	return PREFGetMessage(set)->CountNames(B_ANY_TYPE) == 2 && (size_t)size == blob.size()
		&& memcmp(data, blob.data(), blob.size()) == 0;
}

// Waits, bounded, until a file exists.
bool
WaitForFile(const char* path)
{
	struct stat info;
	for (int i = 0; i < 30000; i++) {
		if (stat(path, &info) == 0)
			return true;
		usleep(1000);
	}
	return false;
}

int
Save(int saves, const char* signal = nullptr)
{
	_PREFHandle* handle;
	_PREFSet* set;
	if (PREFInit(kApp, &handle) != B_OK || PREFLoadSet(handle, kSet, true, &set) != B_OK) {
		printf("error cannot load\n");
		return 1;
	}
	if (signal != nullptr) {
		printf("loaded\n");
		fflush(stdout);
		if (!WaitForFile(signal))
			return 1;
	}
	sCounting = true;
	int32 first = GenerationOf(set) + (signal != nullptr ? 1000 : 1);
	for (int32 generation = first; generation < first + saves; generation++) {
		std::string blob = Blob(generation);
		PREFSetData(set, "generation", &generation, sizeof(generation), B_INT32_TYPE);
		PREFSetData(set, "blob", blob.data(), blob.size(), B_RAW_TYPE);
		Log(kBegin, generation, 0, nullptr);
		status_t status = PREFSaveSet(set);
		if (status == B_OK)
			Log(kReturned, generation, 0, nullptr);
		printf("save %d %s\n", (int)generation, strerror_status(status));
		fflush(stdout);
	}
	PREFDisposeSet(&set);
	PREFShutdown(handle);
	return 0;
}

void
PrintLoad()
{
	_PREFHandle* handle = nullptr;
	_PREFSet* set = nullptr;
	status_t status = PREFInit(kApp, &handle);
	if (status == B_OK)
		status = PREFLoadSet(handle, kSet, true, &set);
	if (status != B_OK) {
		printf("error %s\n", strerror_status(status));
	} else {
		int32 generation = GenerationOf(set);
		printf("gen %d %s\n", (int)generation, IsWhole(set, generation) ? "whole" : "mixed");
		PREFDisposeSet(&set);
	}
	if (handle != nullptr)
		PREFShutdown(handle);
	fflush(stdout);
}

int
LoadMany()
{
	char line[4096];
	while (fgets(line, sizeof(line), stdin) != nullptr) {
		line[strcspn(line, "\n")] = '\0';
		fflush(stdout);
		pid_t child = fork();
		if (child < 0)
			return 1;
		if (child == 0) {
			std::string home = line;
			setenv("XDG_CONFIG_HOME", (home + "/user").c_str(), 1);
			setenv("XDG_CONFIG_DIRS", (home + "/common").c_str(), 1);
			printf("%s ", line);
			PrintLoad();
			_exit(0);
		}
		int status;
		waitpid(child, &status, 0);
		if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
			printf("%s error the loader died\n", line);
			fflush(stdout);
		}
	}
	return 0;
}

} // namespace

int
main(int argc, char** argv)
{
	const char* home = getenv("XDG_CONFIG_HOME");
	if (home == nullptr) {
		fputs("prefs_crash_driver: no XDG_CONFIG_HOME\n", stderr);
		return 2;
	}
	sDirectoryPath = std::string(home) + "/_LP_" + kApp;
	sPath = sDirectoryPath + "/" + kSet;
	mkdir(home, 0777);
	mkdir(sDirectoryPath.c_str(), 0777);
	if (stat(sDirectoryPath.c_str(), &sDirectory) != 0)
		return 2;

	// Every operation goes to the log; the process ends at operation k.
	auto logTo = [](const char* path) {
		sLog = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
		sMode = Mode::kRecord;
		return sLog >= 0;
	};
	auto dieAt = [](const char* operation, const char* keep) {
		sMode = Mode::kDie;
		sTarget = atol(operation);
		sKeep = atol(keep);
	};
	std::string mode = argc > 1 ? argv[1] : "";
	if (mode == "record" && (argc == 4 || argc == 6)) {
		if (!logTo(argv[2]))
			return 2;
		if (argc == 6)
			dieAt(argv[4], argv[5]);
		return Save(atoi(argv[3]));
	}
	if (mode == "die" && argc == 5) {
		dieAt(argv[2], argv[3]);
		return Save(atoi(argv[4]));
	}
	if (mode == "fail" && argc == 5) {
		sMode = Mode::kFail;
		sTarget = atol(argv[2]);
		sErrno = atoi(argv[3]);
		return Save(atoi(argv[4]));
	}
	if (mode == "later" && (argc == 4 || argc == 6)) {
		const char* log = getenv("PREFS_CRASH_LOG");
		if (log != nullptr && !logTo(log))
			return 2;
		if (argc == 6)
			dieAt(argv[4], argv[5]);
		return Save(atoi(argv[3]), argv[2]);
	}
	if (mode == "load" && argc == 2) {
		PrintLoad();
		return 0;
	}
	if (mode == "load-many" && argc == 2)
		return LoadMany();
	fputs(
		"usage: prefs_crash_driver record LOG SAVES [K KEEP] | die K KEEP SAVES | "
		"fail K ERRNO SAVES | later SIGNAL SAVES [K KEEP] | "
		"load | load-many\n",
		stderr);
	return 2;
}
