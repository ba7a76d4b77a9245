// Messages of many fields, as a settings set of 10,000 entries holds them:
// finding an entry, replacing one (remove and add again, as the store's
// PREFSetData does), listing every entry by index, and flattening.
//
//   build/bench/message/message_bench
#include "Message.h"
#include "Rect.h"

#include <benchmark/benchmark.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace {

std::string
EntryName(int64 i)
{
	// The longest result is "entry " with a 20-character int64, 27 bytes with the terminator, so
	// it is never cut.
	char name[32];
	snprintf(name, sizeof(name), "entry %lld", (long long)i);
	return name;
}

BMessage
Settings(int64 entries)
{
	BMessage message;
	for (int64 i = 0; i < entries; i++) {
		BRect frame((float)i, 0, (float)i + 100, 100);
		message.AddData(EntryName(i).c_str(), B_RECT_TYPE, &frame, sizeof(frame));
	}
	return message;
}

void
BM_FindData(benchmark::State& state)
{
	BMessage message = Settings(state.range(0));
	std::vector<std::string> names;
	// Names are built before timing starts. A step of 97 spreads the look-ups over the message:
	// 10,000 entries give 104 names, the last "entry 9991", while 10 entries give only "entry 0".
	for (int64 i = 0; i < state.range(0); i += 97)
		names.push_back(EntryName(i));
	size_t next = 0;
	for (auto _ : state) {
		type_code type;
		const void* data;
		ssize_t size;
		const char* name = names[next].c_str();
		// FindData() needs the type that this call fills in, so the figure covers two calls by
		// name per pass.
		message.GetInfo(name, &type);
		message.FindData(name, type, &data, &size);
		benchmark::DoNotOptimize(data);
		next = next + 1 == names.size() ? 0 : next + 1;
	}
}
BENCHMARK(BM_FindData)->Arg(10)->Arg(10000);

void
BM_ReplaceEntry(benchmark::State& state)
{
	BMessage message = Settings(state.range(0));
	int64 i = 0;
	for (auto _ : state) {
		// Formatting the name is inside the timed loop and counts in the figure.
		std::string name = EntryName(i);
		BRect frame(1, 2, 3, 4);
		message.RemoveName(name.c_str());
		message.AddData(name.c_str(), B_RECT_TYPE, &frame, sizeof(frame));
		// Each pass puts back the name it removed, so the entry count stays constant however many
		// passes run, and the index can wrap to 0.
		i = i + 1 == state.range(0) ? 0 : i + 1;
	}
}
BENCHMARK(BM_ReplaceEntry)->Arg(10)->Arg(10000);

// Listing every entry by index after many replacements, which leave
// removed slots behind.
void
BM_ListAllAfterReplacements(benchmark::State& state)
{
	BMessage message = Settings(state.range(0));
	// With 10,000 entries this replaces 3,334 of them, from 0 to 9999, before timing.
	for (int64 i = 0; i < state.range(0); i += 3) {
		std::string name = EntryName(i);
		BRect frame;
		message.RemoveName(name.c_str());
		message.AddData(name.c_str(), B_RECT_TYPE, &frame, sizeof(frame));
	}
	for (auto _ : state) {
		char* name;
		type_code type;
		int32 count;
		// The index runs until GetInfo() fails, so no count is needed beforehand.
		for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++)
			benchmark::DoNotOptimize(name);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListAllAfterReplacements)->Arg(10000);

void
BM_Flatten(benchmark::State& state)
{
	BMessage message = Settings(state.range(0));
	std::vector<char> flat((size_t)message.FlattenedSize());
	for (auto _ : state) {
		// Measured again on each pass so that sizing counts as part of flattening; the message
		// does not change, so the buffer still fits.
		ssize_t size = message.FlattenedSize();
		message.Flatten(flat.data(), size);
		benchmark::DoNotOptimize(flat.data());
	}
	state.SetBytesProcessed(state.iterations() * (int64)flat.size());
}
BENCHMARK(BM_Flatten)->Arg(10000);

void
BM_Unflatten(benchmark::State& state)
{
	BMessage message = Settings(state.range(0));
	std::vector<char> flat((size_t)message.FlattenedSize());
	message.Flatten(flat.data(), (ssize_t)flat.size());
	// One target serves all passes, so from the second on it already holds the previous result.
	BMessage back;
	for (auto _ : state)
		back.Unflatten(flat.data(), (ssize_t)flat.size());
	state.SetBytesProcessed(state.iterations() * (int64)flat.size());
}
BENCHMARK(BM_Unflatten)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
