// The forwarding gate stands at the head of every entry point: once the
// process has decided, it must cost a load and a compare, nothing more.
// PREFVersion is the entry point with the least work of its own, beside a
// plain call of a function that does the same. The set listing's first call
// walks the application's directory; beside it, the same walk with
// opendir/readdir/lstat and a copy of each name.
#include "libprefs.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <filesystem>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

__attribute__((noinline)) const char*
PlainVersion(int32* first, int32* second)
{
	*first = 124;
	*second = 120;
	return "simple libprefs.so version 1.2.4";
}

void
BM_PlainCall(benchmark::State& state)
{
	int32 first;
	int32 second;
	for (auto _ : state)
		benchmark::DoNotOptimize(PlainVersion(&first, &second));
}
BENCHMARK(BM_PlainCall);

void
BM_GatedVersion(benchmark::State& state)
{
	int32 first;
	int32 second;
	PREFVersion(&first, &second);
	for (auto _ : state)
		benchmark::DoNotOptimize(PREFVersion(&first, &second));
}
BENCHMARK(BM_GatedVersion);

// A store of its own below a temporary directory, with a number of sets.
class Store {
public:
	explicit Store(int sets)
	{
		char pattern[] = "/tmp/vistrel-prefs-entry-bench-XXXXXX";
		fRoot = mkdtemp(pattern);
		setenv("XDG_CONFIG_HOME", fRoot.c_str(), 1);
		setenv("XDG_CONFIG_DIRS", fRoot.c_str(), 1);
		PREFInit("x-vnd.bench", &fHandle);
		for (int i = 0; i < sets; i++) {
			_PREFSet* set = nullptr;
			std::string name = "set-" + std::to_string(i);
			PREFLoadSet(fHandle, name.c_str(), true, &set);
			PREFDisposeSet(&set);
		}
	}

	~Store()
	{
		PREFShutdown(fHandle);
		std::error_code ignored;
		std::filesystem::remove_all(fRoot, ignored);
	}

	_PREFHandle* Handle() const { return fHandle; }
	std::string AppDir() const { return fRoot + "/_LP_x-vnd.bench"; }

private:
	std::string fRoot;
	_PREFHandle* fHandle = nullptr;
};

void
BM_ListSets(benchmark::State& state)
{
	Store store(state.range(0));
	char name[B_PATH_NAME_LENGTH];
	for (auto _ : state) {
		_PREFSetIterator* cookie = nullptr;
		int count = 0;
		while (PREFListSets(store.Handle(), true, &cookie, name, sizeof(name)) == B_OK)
			count++;
		PREFDisposeSetCookie(nullptr, cookie);
		benchmark::DoNotOptimize(count);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListSets)->Arg(10)->Arg(100)->Arg(1000);

void
BM_ReaddirFloor(benchmark::State& state)
{
	Store store(state.range(0));
	std::string dir = store.AppDir();
	for (auto _ : state) {
		DIR* directory = opendir(dir.c_str());
		int count = 0;
		while (struct dirent* entry = readdir(directory)) {
			std::string path = dir + "/" + entry->d_name;
			struct stat info;
			if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
				free(strdup(entry->d_name));
				count++;
			}
		}
		closedir(directory);
		benchmark::DoNotOptimize(count);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReaddirFloor)->Arg(10)->Arg(100)->Arg(1000);

}

BENCHMARK_MAIN();
