// The store's costs in one run, beside two yardsticks:
//
//   - the system-call floor of a save: open, flock, pwrite of the same bytes
//     at offset 0, close;
//   - SQLite (WAL, synchronous=OFF) doing the same key-value work: a set is a
//     table of (name, type, value) rows, a load reads them all, a save
//     commits one changed row.
//
// The cycle compared with SQLite is one use of a set as a client makes it:
// load, change one entry, save, dispose for the store; open the database,
// read the rows, replace one row in a transaction, close for SQLite. SQLite
// with a connection kept open is reported too, for what it is.
//
// After the benchmarks the run prints each target with its measured figure.
// All files live in a temporary directory that the run deletes.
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
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kApp = "x-vnd.bench";
const int kManyEntries = 10000;

std::string gRoot;

// A set of `entries` int32 entries named "key0", "key1", ... saved to its
// file.
void MakeSet(const char* name, int entries)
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

void BM_PrefsSetAndSaveOneEntry(benchmark::State& state)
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

void BM_SyscallFloorOfASave(benchmark::State& state)
{
	std::string path = gRoot + "/user/_LP_" + kApp + "/one";
	std::string bytes;
	{
		FILE* file = fopen(path.c_str(), "rb");
		char buffer[4096];
		size_t got = file != nullptr ? fread(buffer, 1, sizeof(buffer), file) : 0;
		if (file != nullptr)
			fclose(file);
		bytes.assign(buffer, got);
	}
	std::string floorPath = gRoot + "/floor";
	for (auto _ : state) {
		int fd = open(floorPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
		flock(fd, LOCK_EX | LOCK_NB);
		benchmark::DoNotOptimize(pwrite(fd, bytes.data(), bytes.size(), 0));
		close(fd);
	}
}

void BM_PrefsLoadAndDispose(benchmark::State& state)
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

void BM_PrefsGetDataOfMany(benchmark::State& state)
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
		benchmark::DoNotOptimize(
			PREFGetData(set, keys[next].c_str(), &data, &size, &type));
		next = next + 1 == keys.size() ? 0 : next + 1;
	}
	PREFDisposeSet(&set);
}

void BM_PrefsCycle(benchmark::State& state)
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
std::string SqlitePath(const char* name)
{
	return gRoot + "/" + name + ".sqlite";
}

sqlite3* OpenSqlite(const char* name)
{
	sqlite3* db = nullptr;
	sqlite3_open(SqlitePath(name).c_str(), &db);
	sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;", nullptr, nullptr,
		nullptr);
	return db;
}

void MakeSqliteSet(const char* name, int entries)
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
void SqliteReadAndReplace(sqlite3* db, int32 value)
{
	sqlite3_stmt* select;
	sqlite3_prepare_v2(db, "SELECT name, type, value FROM entries", -1, &select, nullptr);
	while (sqlite3_step(select) == SQLITE_ROW)
		benchmark::DoNotOptimize(sqlite3_column_blob(select, 2));
	sqlite3_finalize(select);

	sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
	sqlite3_stmt* replace;
	sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO entries VALUES ('key0', ?, ?)", -1,
		&replace, nullptr);
	sqlite3_bind_int(replace, 1, B_INT32_TYPE);
	sqlite3_bind_blob(replace, 2, &value, sizeof(value), SQLITE_TRANSIENT);
	sqlite3_step(replace);
	sqlite3_finalize(replace);
	sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
}

void BM_SqliteCycle(benchmark::State& state)
{
	int32 value = 0;
	for (auto _ : state) {
		sqlite3* db = OpenSqlite("one");
		SqliteReadAndReplace(db, ++value);
		sqlite3_close(db);
	}
}

void BM_SqliteCycleOnAnOpenConnection(benchmark::State& state)
{
	sqlite3* db = OpenSqlite("one");
	int32 value = 0;
	for (auto _ : state)
		SqliteReadAndReplace(db, ++value);
	sqlite3_close(db);
}

void BM_SqliteGetOfMany(benchmark::State& state)
{
	sqlite3* db = OpenSqlite("many");
	sqlite3_stmt* find;
	sqlite3_prepare_v2(db, "SELECT type, value FROM entries WHERE name = ?", -1, &find,
		nullptr);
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

void PrintTargets(const TargetReporter& reporter)
{
	double get = reporter.Nanoseconds("BM_PrefsGetDataOfMany");
	double save = reporter.Nanoseconds("BM_PrefsSetAndSaveOneEntry");
	double floor = reporter.Nanoseconds("BM_SyscallFloorOfASave");
	double cycle = reporter.Nanoseconds("BM_PrefsCycle");
	double sqlite = reporter.Nanoseconds("BM_SqliteCycle");
	printf("\nTargets\n");
	printf("  PREFGetData, 10,000 entries:  %8.0f ns          (target <= 200 ns)  %s\n", get,
		get <= 200 ? "met" : "MISSED");
	printf("  one-entry save / floor:       %8.2f x           (target <= 2 x)     %s\n",
		save / floor, save <= 2 * floor ? "met" : "MISSED");
	printf("  SQLite cycle / store cycle:   %8.2f x           (target >= 3 x)     %s\n",
		sqlite / cycle, sqlite >= 3 * cycle ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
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
