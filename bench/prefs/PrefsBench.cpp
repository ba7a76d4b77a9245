// The store's costs in one run, beside three yardsticks:
//
//   - the system-call floor of the store's save: the calls that a save of
//     one set makes (open, flock, fstat, the file size limit, the journal
//     record appended past the end of the file, the same bytes over the
//     head, close, and a cut of the file back to its head once the records
//     have grown past twice the content and 64 KB), made bare with the same
//     bytes;
//   - writing a 1 MB file anew and renaming it over the old one, the way a
//     save that keeps no journal would replace a file;
//   - SQLite (WAL, synchronous=OFF) doing the same key-value work: a set is a
//     table of (name, type, value) rows, a load reads them all, a save
//     commits one changed row. The store's saves do not wait for the disk
//     either, so both have the same durability: whole after a killed
//     process, not after a power failure.
//
// The cycle compared with SQLite is one use of a set as a client makes it:
// load, change one entry, save, dispose for the store; read the rows and
// replace one row in a transaction for SQLite, once with the database
// opened and closed around it and once on a connection kept open.
//
// After the benchmarks the run prints each target with its measured figure
// and whether it is met. All files live in a temporary directory that the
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
#include <string>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kApp = "x-vnd.bench";
const int kManyEntries = 10000;

std::string gRoot;

// A set of `entries` int32 entries named "key0", "key1", ... saved to its
// file.
void
MakeSet(const char* name, int entries)
{
	_PREFHandle* handle;
	_PREFSet* set;
	PREFInit(kApp, &handle);
	PREFLoadSet(handle, name, true, &set);
	for (int i = 0; i < entries; i++) {
		std::string key = "key" + std::to_string(i);
		int32 value = i;
		PREFSetData(set, key.c_str(), &value, sizeof(value), B_INT32_TYPE);
	}
	PREFSaveSet(set);
	PREFDisposeSet(&set);
	PREFShutdown(handle);
}

// Holds one handle open around a benchmark, as a client does.
struct Client {
	Client() { PREFInit(kApp, &handle); }
	~Client() { PREFShutdown(handle); }
	_PREFHandle* handle = nullptr;
};

void
BM_PrefsSetAndSaveOneEntry(benchmark::State& state)
{
	Client client;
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

// The content of the set "one" as its file's head holds it: the length and
// the flattened message.
std::string
HeadOf(const char* name)
{
	std::string path = gRoot + "/user/_LP_" + kApp + "/" + name;
	std::string bytes;
	FILE* file = fopen(path.c_str(), "rb");
	if (file == nullptr)
		return bytes;
	int32 length = 0;
	if (fread(&length, sizeof(length), 1, file) == 1 && length > 0) {
		bytes.resize(sizeof(length) + length);
		memcpy(bytes.data(), &length, sizeof(length));
		bytes.resize(sizeof(length) + fread(bytes.data() + sizeof(length), 1, length, file));
	}
	fclose(file);
	return bytes;
}

void
BM_SyscallFloorOfASave(benchmark::State& state)
{
	// The record: the content and a trailer of 16 bytes.
	std::string content = HeadOf("one");
	std::string record = content + std::string(16, 'T');
	std::string floorPath = gRoot + "/floor";
	{
		int fd = open(floorPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
		benchmark::DoNotOptimize(pwrite(fd, content.data(), content.size(), 0));
		close(fd);
	}
	for (auto _ : state) {
		int fd = open(floorPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
		flock(fd, LOCK_EX | LOCK_NB);
		struct stat info;
		fstat(fd, &info);
		struct rlimit limit;
		getrlimit(RLIMIT_FSIZE, &limit);
		benchmark::DoNotOptimize(pwrite(fd, record.data(), record.size(), info.st_size));
		benchmark::DoNotOptimize(pwrite(fd, content.data(), content.size(), 0));
		if (info.st_size + (off_t)record.size() > 2 * (off_t)content.size() + 64 * 1024)
			benchmark::DoNotOptimize(ftruncate(fd, content.size()));
		close(fd);
	}
}

const size_t kMegabyte = 1024 * 1024;

void
BM_PrefsSaveOfAMegabyte(benchmark::State& state)
{
	Client client;
	_PREFSet* set;
	PREFLoadSet(client.handle, "megabyte", true, &set);
	std::vector<char> blob(kMegabyte - 64, 'm');
	PREFSetData(set, "blob", blob.data(), blob.size(), B_RAW_TYPE);
	for (auto _ : state) {
		if (PREFSaveSet(set) != B_OK)
			state.SkipWithError("save failed");
	}
	PREFDisposeSet(&set);
}

void
BM_WriteAMegabyteToANewFileAndRename(benchmark::State& state)
{
	std::vector<char> bytes(kMegabyte, 'm');
	std::string path = gRoot + "/replaced";
	std::string fresh = gRoot + "/replaced.new";
	for (auto _ : state) {
		int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
		benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
		benchmark::DoNotOptimize(rename(fresh.c_str(), path.c_str()));
		close(fd);
	}
}

void
BM_PrefsLoadAndDispose(benchmark::State& state)
{
	Client client;
	const char* name = state.range(0) == 1 ? "one" : "many";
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
	Client client;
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
	Client client;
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

// SQLite: one database per set, a table of entries.
std::string
SqlitePath(const char* name)
{
	return gRoot + "/" + name + ".sqlite";
}

sqlite3*
OpenSqlite(const char* name)
{
	sqlite3* db = nullptr;
	sqlite3_open(SqlitePath(name).c_str(), &db);
	sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;", nullptr, nullptr,
		nullptr);
	return db;
}

void
MakeSqliteSet(const char* name, int entries)
{
	sqlite3* db = OpenSqlite(name);
	sqlite3_exec(db,
		"CREATE TABLE IF NOT EXISTS entries (name TEXT PRIMARY KEY, type INTEGER, value BLOB);"
		"BEGIN;",
		nullptr, nullptr, nullptr);
	sqlite3_stmt* insert;
	sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO entries VALUES (?, ?, ?)", -1, &insert,
		nullptr);
	for (int i = 0; i < entries; i++) {
		std::string key = "key" + std::to_string(i);
		int32 value = i;
		sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
		sqlite3_bind_int(insert, 2, B_INT32_TYPE);
		sqlite3_bind_blob(insert, 3, &value, sizeof(value), SQLITE_TRANSIENT);
		sqlite3_step(insert);
		sqlite3_reset(insert);
	}
	sqlite3_finalize(insert);
	sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
	sqlite3_close(db);
}

// Reads every row, as a load does, then replaces one in a transaction.
void
SqliteReadAndReplace(sqlite3* db, int32 value)
{
	sqlite3_stmt* select;
	sqlite3_prepare_v2(db, "SELECT name, type, value FROM entries", -1, &select, nullptr);
	while (sqlite3_step(select) == SQLITE_ROW)
		benchmark::DoNotOptimize(sqlite3_column_blob(select, 2));
	sqlite3_finalize(select);

	sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
	sqlite3_stmt* replace;
	sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO entries VALUES ('key0', ?, ?)", -1, &replace,
		nullptr);
	sqlite3_bind_int(replace, 1, B_INT32_TYPE);
	sqlite3_bind_blob(replace, 2, &value, sizeof(value), SQLITE_TRANSIENT);
	sqlite3_step(replace);
	sqlite3_finalize(replace);
	sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
}

void
BM_SqliteCycle(benchmark::State& state)
{
	int32 value = 0;
	for (auto _ : state) {
		sqlite3* db = OpenSqlite("one");
		SqliteReadAndReplace(db, ++value);
		sqlite3_close(db);
	}
}

void
BM_SqliteCycleOnAnOpenConnection(benchmark::State& state)
{
	sqlite3* db = OpenSqlite("one");
	int32 value = 0;
	for (auto _ : state)
		SqliteReadAndReplace(db, ++value);
	sqlite3_close(db);
}

void
BM_SqliteGetOfMany(benchmark::State& state)
{
	sqlite3* db = OpenSqlite("many");
	sqlite3_stmt* find;
	sqlite3_prepare_v2(db, "SELECT type, value FROM entries WHERE name = ?", -1, &find, nullptr);
	std::vector<std::string> keys;
	for (int i = 0; i < kManyEntries; i++)
		keys.push_back("key" + std::to_string((i * 7919) % kManyEntries));
	size_t next = 0;
	for (auto _ : state) {
		sqlite3_bind_text(find, 1, keys[next].c_str(), -1, SQLITE_STATIC);
		if (sqlite3_step(find) == SQLITE_ROW)
			benchmark::DoNotOptimize(sqlite3_column_blob(find, 1));
		sqlite3_reset(find);
		next = next + 1 == keys.size() ? 0 : next + 1;
	}
	sqlite3_finalize(find);
	sqlite3_close(db);
}

BENCHMARK(BM_PrefsSetAndSaveOneEntry);
BENCHMARK(BM_SyscallFloorOfASave);
BENCHMARK(BM_PrefsSaveOfAMegabyte);
BENCHMARK(BM_WriteAMegabyteToANewFileAndRename);
BENCHMARK(BM_PrefsLoadAndDispose)->Arg(1)->Arg(kManyEntries);
BENCHMARK(BM_PrefsGetDataOfMany);
BENCHMARK(BM_PrefsCycle);
BENCHMARK(BM_SqliteCycle);
BENCHMARK(BM_SqliteCycleOnAnOpenConnection);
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
PrintTarget(const char* what, double value, const char* unit, bool atMost, double bound)
{
	bool met = atMost ? value <= bound : value >= bound;
	printf("  %-44s %9.2f %-3s (target %s %g %s)  %s\n", what, value, unit,
		atMost ? "<=" : ">=", bound, unit, met ? "met" : "MISSED");
}

void
PrintTargets(const TargetReporter& reporter)
{
	double get = reporter.Nanoseconds("BM_PrefsGetDataOfMany");
	double save = reporter.Nanoseconds("BM_PrefsSetAndSaveOneEntry");
	double floor = reporter.Nanoseconds("BM_SyscallFloorOfASave");
	double megabyte = reporter.Nanoseconds("BM_PrefsSaveOfAMegabyte");
	double replaced = reporter.Nanoseconds("BM_WriteAMegabyteToANewFileAndRename");
	double cycle = reporter.Nanoseconds("BM_PrefsCycle");
	double sqlite = reporter.Nanoseconds("BM_SqliteCycle");
	double sqliteOpen = reporter.Nanoseconds("BM_SqliteCycleOnAnOpenConnection");
	printf("\nTargets (the store's saves and SQLite both without fsync)\n");
	PrintTarget("PREFGetData, 10,000 entries", get, "ns", true, 200);
	PrintTarget("one-entry save / its system-call floor", save / floor, "x", true, 2);
	PrintTarget("1 MB save / 1 MB written anew and renamed", megabyte / replaced, "x", true, 1.5);
	PrintTarget("SQLite cycle / store cycle", sqlite / cycle, "x", false, 3);
	PrintTarget("SQLite on an open connection / store cycle", sqliteOpen / cycle, "x", false, 1.2);
}

} // namespace

int
main(int argc, char** argv)
{
	char pattern[] = "/tmp/vistrel-prefs-bench-XXXXXX";
	if (mkdtemp(pattern) == nullptr) {
		perror("mkdtemp");
		return 1;
	}
	gRoot = pattern;
	setenv("XDG_CONFIG_HOME", (gRoot + "/user").c_str(), 1);
	setenv("XDG_CONFIG_DIRS", (gRoot + "/common").c_str(), 1);
	MakeSet("one", 1);
	MakeSet("many", kManyEntries);
	MakeSqliteSet("one", 1);
	MakeSqliteSet("many", kManyEntries);

	benchmark::Initialize(&argc, argv);
	TargetReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	PrintTargets(reporter);
	benchmark::Shutdown();

	std::error_code ignored;
	std::filesystem::remove_all(gRoot, ignored);
	return 0;
}
