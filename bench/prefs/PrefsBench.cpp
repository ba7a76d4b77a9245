// The store's costs in one run, on the disk (the system's temporary
// directory) and on a tmpfs (/dev/shm), each beside its yardsticks:
//
//   - the system-call floor of the store's save: the calls that a save of a
//     small set makes in place (open, flock, fstat, the file read whole, the
//     record and the slot written past the head in one write, one
//     fdatasync, the changed page over the head, close), made bare with the
//     same bytes;
//   - writing a 1 MB file anew, syncing it once and renaming it over the
//     old one, the way a save that keeps no records would replace a file;
//   - SQLite (WAL, synchronous=FULL: a commit that returned survives a power
//     failure, as a save that returned does) doing the same key-value work:
//     a set is a table of (name, type, value) rows, a load reads them all, a
//     save commits one changed row. Its statements are prepared once per
//     connection.
//
// The cycle compared with SQLite is one use of a set as a client makes it:
// load, change one entry, save, dispose for the store; read the rows and
// replace one row in a transaction for SQLite, once with the database
// opened and closed around it and once on a connection kept open.
//
// After the benchmarks the run prints each target with its measured figure
// and whether it is met. All files live in temporary directories that the
// run deletes. Run: build/bench/prefs/prefs_bench
#include <Message.h>
#include <OS.h>
#include <libprefs.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kApp = "x-vnd.bench";
const int kManyEntries = 10000;
const size_t kMegabyte = 1024 * 1024;

// Where each kind of benchmark keeps its files: 0 on the disk, 1 on tmpfs.
std::string gRoots[2];
const char* const kKindNames[2] = {"disk", "tmpfs"};

// Points the store at the kind's settings directory.
const std::string&
UseRoot(int kind)
{
	setenv("XDG_CONFIG_HOME", (gRoots[kind] + "/user").c_str(), 1);
	setenv("XDG_CONFIG_DIRS", (gRoots[kind] + "/common").c_str(), 1);
	return gRoots[kind];
}

// Holds one handle open around a benchmark, as a client does.
struct Client {
	explicit Client(int kind)
	{
		UseRoot(kind);
		PREFInit(kApp, &handle);
	}
	~Client() { PREFShutdown(handle); }
	_PREFHandle* handle = nullptr;
};

// A set of `entries` int32 entries named "key0", "key1", ... and, when
// blob is not 0, a blob of that many bytes, saved to its file.
void
MakeSet(int kind, const char* name, int entries, size_t blob = 0)
{
	Client client(kind);
	_PREFSet* set;
	PREFLoadSet(client.handle, name, true, &set);
	for (int i = 0; i < entries; i++) {
		std::string key = "key" + std::to_string(i);
		int32 value = i;
		PREFSetData(set, key.c_str(), &value, sizeof(value), B_INT32_TYPE);
	}
	if (blob != 0) {
		std::vector<char> bytes(blob, 'm');
		PREFSetData(set, "blob", bytes.data(), bytes.size(), B_RAW_TYPE);
	}
	PREFSaveSet(set);
	PREFDisposeSet(&set);
}

void
BM_PrefsSetAndSaveOneEntry(benchmark::State& state)
{
	Client client(state.range(0));
	_PREFSet* set;
	PREFLoadSet(client.handle, "one", true, &set);
	int32 value = 0;
	for (auto _ : state) {
		value++;
		PREFSetData(set, "key0", &value, sizeof(value), B_INT32_TYPE);
		if (PREFSaveSet(set) != B_OK)
			state.SkipWithError("save failed");
	}
	PREFDisposeSet(&set);
}

// The system calls that a save of a small set makes in place, bare, with
// the same bytes: the file read whole, one write from the record to the
// slot (the file's page holds them both), one sync, the changed page of
// the head.
void
BM_SyscallFloorOfASave(benchmark::State& state)
{
	const std::string& root = UseRoot(state.range(0));
	std::string path = root + "/user/_LP_" + kApp + "/one";
	std::string file;
	{
		struct stat info;
		stat(path.c_str(), &info);
		file.resize(info.st_size);
		int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		benchmark::DoNotOptimize(pread(fd, file.data(), file.size(), 0));
		close(fd);
	}
	int32 length;
	memcpy(&length, file.data(), sizeof(length));
	std::string head = file.substr(0, sizeof(length) + length);
	// Past the head's room: a file of the store's earlier journal, which
	// has none, gets a record's worth of bytes there.
	const off_t recordAt = 512;
	std::string span =
		file.size() > (size_t)recordAt ? file.substr(recordAt) : std::string(2048, 'r');
	std::string floorPath = root + "/floor";
	{
		int fd = open(floorPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
		benchmark::DoNotOptimize(pwrite(fd, file.data(), file.size(), 0));
		fdatasync(fd);
		close(fd);
	}
	std::vector<char> read(file.size());
	for (auto _ : state) {
		int fd = open(floorPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
		flock(fd, LOCK_EX | LOCK_NB);
		struct stat info;
		fstat(fd, &info);
		benchmark::DoNotOptimize(pread(fd, read.data(), read.size(), 0));
		benchmark::DoNotOptimize(pwrite(fd, span.data(), span.size(), recordAt));
		fdatasync(fd);
		benchmark::DoNotOptimize(pwrite(fd, head.data(), head.size(), 0));
		close(fd);
	}
}

// A 1 MB set of which each save changes one small entry (the usual save of
// large settings), or every byte.
void
BM_PrefsSaveOfAMegabyte(benchmark::State& state)
{
	Client client(state.range(0));
	const bool whole = state.range(1) != 0;
	_PREFSet* set;
	PREFLoadSet(client.handle, "megabyte", true, &set);
	std::vector<char> blob(kMegabyte - 64, 'm');
	int32 value = 0;
	for (auto _ : state) {
		value++;
		if (whole) {
			memset(blob.data(), 'a' + value % 26, blob.size());
			PREFSetData(set, "blob", blob.data(), blob.size(), B_RAW_TYPE);
		}
		PREFSetData(set, "key0", &value, sizeof(value), B_INT32_TYPE);
		if (PREFSaveSet(set) != B_OK)
			state.SkipWithError("save failed");
	}
	PREFDisposeSet(&set);
}

void
BM_WriteAMegabyteSyncOnceAndRename(benchmark::State& state)
{
	const std::string& root = UseRoot(state.range(0));
	std::vector<char> bytes(kMegabyte, 'm');
	std::string path = root + "/replaced";
	std::string fresh = root + "/replaced.new";
	int32 value = 0;
	for (auto _ : state) {
		bytes[0] = (char)++value;
		int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
		benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
		fdatasync(fd);
		benchmark::DoNotOptimize(rename(fresh.c_str(), path.c_str()));
		close(fd);
	}
}

void
BM_PrefsLoadAndDispose(benchmark::State& state)
{
	Client client(state.range(0));
	const char* name = state.range(1) == 1 ? "one" : "many";
	for (auto _ : state) {
		_PREFSet* set;
		if (PREFLoadSet(client.handle, name, true, &set) != B_OK)
			state.SkipWithError("load failed");
		PREFDisposeSet(&set);
	}
}

void
BM_PrefsGetDataOfMany(benchmark::State& state)
{
	Client client(0);
	_PREFSet* set;
	PREFLoadSet(client.handle, "many", true, &set);
	std::vector<std::string> keys;
	for (int i = 0; i < kManyEntries; i++)
		keys.push_back("key" + std::to_string((i * 7919) % kManyEntries));
	size_t next = 0;
	for (auto _ : state) {
		const void* data;
		ssize_t size;
		type_code type;
		benchmark::DoNotOptimize(PREFGetData(set, keys[next].c_str(), &data, &size, &type));
		next = next + 1 == keys.size() ? 0 : next + 1;
	}
	PREFDisposeSet(&set);
}

void
BM_PrefsCycle(benchmark::State& state)
{
	Client client(state.range(0));
	int32 value = 0;
	for (auto _ : state) {
		_PREFSet* set;
		PREFLoadSet(client.handle, "one", true, &set);
		value++;
		PREFSetData(set, "key0", &value, sizeof(value), B_INT32_TYPE);
		if (PREFSaveSet(set) != B_OK)
			state.SkipWithError("save failed");
		PREFDisposeSet(&set);
	}
}

// SQLite: one database per set, a table of entries, on a connection with
// its statements prepared once.
struct SqliteSet {
	SqliteSet(int kind, const char* name)
	{
		std::string path = gRoots[kind] + "/" + name + ".sqlite";
		sqlite3_open(path.c_str(), &db);
		sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr,
			nullptr);
		sqlite3_exec(db,
			"CREATE TABLE IF NOT EXISTS entries (name TEXT PRIMARY KEY, type INTEGER, value "
			"BLOB);",
			nullptr, nullptr, nullptr);
		sqlite3_prepare_v2(db, "SELECT name, type, value FROM entries", -1, &select, nullptr);
		sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO entries VALUES (?, ?, ?)", -1, &replace,
			nullptr);
		sqlite3_prepare_v2(db, "SELECT type, value FROM entries WHERE name = ?", -1, &find,
			nullptr);
		sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
		sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
	}

	~SqliteSet()
	{
		for (sqlite3_stmt* statement : {select, replace, find, begin, commit})
			sqlite3_finalize(statement);
		sqlite3_close(db);
	}

	static void Step(sqlite3_stmt* statement)
	{
		sqlite3_step(statement);
		sqlite3_reset(statement);
	}

	void Replace(const std::string& key, int32 value)
	{
		sqlite3_bind_text(replace, 1, key.c_str(), -1, SQLITE_TRANSIENT);
		sqlite3_bind_int(replace, 2, B_INT32_TYPE);
		sqlite3_bind_blob(replace, 3, &value, sizeof(value), SQLITE_TRANSIENT);
		Step(replace);
	}

	// Reads every row, as a load does, then replaces one in a transaction.
	void ReadAndReplace(int32 value)
	{
		while (sqlite3_step(select) == SQLITE_ROW)
			benchmark::DoNotOptimize(sqlite3_column_blob(select, 2));
		sqlite3_reset(select);
		Step(begin);
		Replace("key0", value);
		Step(commit);
	}

	sqlite3* db = nullptr;
	sqlite3_stmt* select = nullptr;
	sqlite3_stmt* replace = nullptr;
	sqlite3_stmt* find = nullptr;
	sqlite3_stmt* begin = nullptr;
	sqlite3_stmt* commit = nullptr;
};

void
MakeSqliteSet(int kind, const char* name, int entries)
{
	SqliteSet set(kind, name);
	SqliteSet::Step(set.begin);
	for (int i = 0; i < entries; i++)
		set.Replace("key" + std::to_string(i), i);
	SqliteSet::Step(set.commit);
}

void
BM_SqliteCycle(benchmark::State& state)
{
	int32 value = 0;
	for (auto _ : state) {
		SqliteSet set(state.range(0), "one");
		set.ReadAndReplace(++value);
	}
}

void
BM_SqliteCycleOnAnOpenConnection(benchmark::State& state)
{
	SqliteSet set(state.range(0), "one");
	int32 value = 0;
	for (auto _ : state)
		set.ReadAndReplace(++value);
}

void
BM_SqliteGetOfMany(benchmark::State& state)
{
	SqliteSet set(0, "many");
	std::vector<std::string> keys;
	for (int i = 0; i < kManyEntries; i++)
		keys.push_back("key" + std::to_string((i * 7919) % kManyEntries));
	size_t next = 0;
	for (auto _ : state) {
		sqlite3_bind_text(set.find, 1, keys[next].c_str(), -1, SQLITE_STATIC);
		if (sqlite3_step(set.find) == SQLITE_ROW)
			benchmark::DoNotOptimize(sqlite3_column_blob(set.find, 1));
		sqlite3_reset(set.find);
		next = next + 1 == keys.size() ? 0 : next + 1;
	}
}

void
Kinds(benchmark::internal::Benchmark* benchmark)
{
	benchmark->ArgName("tmpfs")->Arg(0)->Arg(1);
}

BENCHMARK(BM_PrefsSetAndSaveOneEntry)->Apply(Kinds);
BENCHMARK(BM_SyscallFloorOfASave)->Apply(Kinds);
BENCHMARK(BM_PrefsSaveOfAMegabyte)->ArgNames({"tmpfs", "whole"})->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(BM_WriteAMegabyteSyncOnceAndRename)->Apply(Kinds);
BENCHMARK(BM_PrefsLoadAndDispose)
	->ArgNames({"tmpfs", "entries"})
	->ArgsProduct({{0, 1}, {1, kManyEntries}});
BENCHMARK(BM_PrefsGetDataOfMany);
BENCHMARK(BM_PrefsCycle)->Apply(Kinds);
BENCHMARK(BM_SqliteCycle)->Apply(Kinds);
BENCHMARK(BM_SqliteCycleOnAnOpenConnection)->Apply(Kinds);
BENCHMARK(BM_SqliteGetOfMany);

// Keeps each benchmark's time per iteration, for the targets.
class TargetReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		for (const Run& run : runs)
			fNanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime()
				* benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond)
				/ benchmark::GetTimeUnitMultiplier(run.time_unit);
		ConsoleReporter::ReportRuns(runs);
	}

	// The plain run's figure, or the median of repeated runs.
	double Nanoseconds(const std::string& name) const
	{
		auto found = fNanoseconds.find(name);
		if (found == fNanoseconds.end())
			found = fNanoseconds.find(name + "_median");
		return found != fNanoseconds.end() ? found->second : 0;
	}

private:
	std::map<std::string, double> fNanoseconds;
};

// One target: a ratio (or a figure) against its bound.
void
PrintTarget(const std::string& what, double value, const char* unit, bool atMost, double bound)
{
	bool met = atMost ? value <= bound : value >= bound;
	printf("  %-58s %9.2f %-3s (target %s %g %s)  %s\n", what.c_str(), value, unit,
		atMost ? "<=" : ">=", bound, unit, met ? "met" : "MISSED");
}

void
PrintTargets(const TargetReporter& reporter)
{
	printf("\nTargets (the store's saves and SQLite both durable after a power failure)\n");
	PrintTarget("PREFGetData, 10,000 entries", reporter.Nanoseconds("BM_PrefsGetDataOfMany"), "ns",
		true, 200);
	for (int kind = 0; kind < 2; kind++) {
		std::string arg = std::string("/tmpfs:") + (kind == 0 ? "0" : "1");
		std::string where = std::string(" (") + kKindNames[kind] + ")";
		auto ns = [&](const std::string& name, const std::string& more = "") {
			return reporter.Nanoseconds(name + arg + more);
		};
		double cycle = ns("BM_PrefsCycle");
		PrintTarget("one-entry save / its system-call floor" + where,
			ns("BM_PrefsSetAndSaveOneEntry") / ns("BM_SyscallFloorOfASave"), "x", true, 1.5);
		PrintTarget("1 MB save of one entry / 1 MB anew, synced, renamed" + where,
			ns("BM_PrefsSaveOfAMegabyte", "/whole:0") / ns("BM_WriteAMegabyteSyncOnceAndRename"),
			"x", true, 1.2);
		PrintTarget("1 MB save of every byte / 1 MB anew, synced, renamed" + where,
			ns("BM_PrefsSaveOfAMegabyte", "/whole:1") / ns("BM_WriteAMegabyteSyncOnceAndRename"),
			"x", true, 1.2);
		PrintTarget("SQLite cycle / store cycle" + where, ns("BM_SqliteCycle") / cycle, "x", false,
			1);
		PrintTarget("SQLite on an open connection / store cycle" + where,
			ns("BM_SqliteCycleOnAnOpenConnection") / cycle, "x", false, 1);
	}
}

// A temporary directory below base.
std::string
MakeRoot(const char* base)
{
	std::string pattern = std::string(base) + "/vistrel-prefs-bench-XXXXXX";
	if (mkdtemp(pattern.data()) == nullptr) {
		perror(base);
		exit(1);
	}
	return pattern;
}

} // namespace

int
main(int argc, char** argv)
{
	const char* disk = getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "/var/tmp";
	gRoots[0] = MakeRoot(disk);
	struct statfs shared;
	if (statfs("/dev/shm", &shared) != 0 || shared.f_type != 0x01021994) {
		fprintf(stderr, "prefs_bench: /dev/shm is no tmpfs\n");
		return 1;
	}
	gRoots[1] = MakeRoot("/dev/shm");
	for (int kind = 0; kind < 2; kind++) {
		MakeSet(kind, "one", 1);
		MakeSet(kind, "many", kManyEntries);
		MakeSet(kind, "megabyte", 1, kMegabyte - 64);
		MakeSqliteSet(kind, "one", 1);
		if (kind == 0)
			MakeSqliteSet(kind, "many", kManyEntries);
	}

	benchmark::Initialize(&argc, argv);
	TargetReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	PrintTargets(reporter);
	benchmark::Shutdown();

	for (const std::string& root : gRoots) {
		std::error_code ignored;
		std::filesystem::remove_all(root, ignored);
	}
	return 0;
}
