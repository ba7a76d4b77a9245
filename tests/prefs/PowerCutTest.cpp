// A power cut at any instant of a run of saves: the driver records every
// write, size change and sync that the saves make on the set's file (and
// every sync of its directory), and from that record the test builds the
// files that a power cut may leave at each point of the run:
//
//   - every operation before the last completed sync is on the disk;
//   - of the writes after it, each page is there or not, on its own;
//   - the file's size is what some first few of the operations after the
//     sync made it (a size change among those few cut what lay past it);
//   - a file made since the last sync of its directory may be missing.
//
// Each such file is loaded in a fresh process, which must find a whole
// generation no older than the last save that had returned B_OK at that
// point.
#include "PrefsTest.h"
#include "ChildProcess.h"

#include <algorithm>
#include <memory>
#include <filesystem>
#include <random>
#include <sstream>
#include <sys/stat.h>

namespace {

const size_t kPage = 4096;

struct Operation {
	enum Kind : uint8 { kWrite = 1, kTruncate, kSync, kDirectorySync, kBegin, kReturned };
	Kind kind;
	uint64 offset;
	std::string bytes;
};

std::vector<Operation>
ReadLog(const std::string& path)
{
	std::string log = ReadFile(path);
	std::vector<Operation> operations;
	size_t at = 0;
	while (at + 17 <= log.size()) {
		Operation operation;
		operation.kind = (Operation::Kind)log[at];
		uint64 length;
		memcpy(&operation.offset, log.data() + at + 1, 8);
		memcpy(&length, log.data() + at + 9, 8);
		at += 17;
		if (operation.kind == Operation::kWrite) {
			operation.bytes = log.substr(at, length);
			at += length;
		}
		operations.push_back(operation);
	}
	return operations;
}

// The file as the operations leave it, all of them on the disk.
void
Apply(const Operation& operation, std::string* file)
{
	if (operation.kind == Operation::kWrite) {
		if (file->size() < operation.offset + operation.bytes.size())
			file->resize(operation.offset + operation.bytes.size(), '\0');
		file->replace(operation.offset, operation.bytes.size(), operation.bytes);
	} else if (operation.kind == Operation::kTruncate) {
		file->resize(operation.offset, '\0');
	}
}

// A state that a power cut after the first `end` operations may leave.
struct CrashState {
	bool exists;
	std::string bytes;
	int32 lastReturned;
	std::string what;
};

class PowerCut {
public:
	PowerCut(std::vector<Operation> operations, bool existedBefore, std::string before)
		: fOperations(std::move(operations))
		, fExistedBefore(existedBefore)
		, fBefore(std::move(before))
	{
	}

	// Every state for a cut after `end` operations that the draws pick,
	// and the two extremes (nothing since the sync there, everything).
	std::vector<CrashState> StatesAt(size_t end, int draws, std::mt19937& random) const
	{
		size_t lastSync = 0;
		bool directorySynced = fExistedBefore;
		int32 lastReturned = 0;
		for (size_t i = 0; i < end; i++) {
			const Operation& operation = fOperations[i];
			if (operation.kind == Operation::kSync)
				lastSync = i + 1;
			if (operation.kind == Operation::kDirectorySync)
				directorySynced = true;
			if (operation.kind == Operation::kReturned)
				lastReturned = (int32)operation.offset;
		}
		std::string synced = fBefore;
		for (size_t i = 0; i < lastSync; i++)
			Apply(fOperations[i], &synced);

		std::vector<CrashState> states;
		for (int draw = -2; draw < draws; draw++) {
			CrashState state;
			state.exists = true;
			state.lastReturned = lastReturned;
			std::ostringstream what;
			what << "cut after " << end << " operations, draw " << draw;
			state.what = what.str();
			state.bytes = synced;
			// How many of the operations since the sync set the size.
			size_t sized = draw == -2 ? 0
				: draw == -1          ? end - lastSync
									  : random() % (end - lastSync + 1);
			for (size_t i = lastSync; i < end; i++) {
				const Operation& operation = fOperations[i];
				bool sizeKept = i - lastSync < sized;
				if (operation.kind == Operation::kTruncate && sizeKept)
					state.bytes.resize(std::min<size_t>(state.bytes.size(), operation.offset));
				if (operation.kind != Operation::kWrite)
					continue;
				// Each page of the write there or not.
				size_t start = operation.offset;
				size_t stop = start + operation.bytes.size();
				for (size_t page = start / kPage * kPage; page < stop; page += kPage) {
					bool there = draw == -1 || (draw >= 0 && (random() & 1));
					if (!there)
						continue;
					size_t from = std::max(page, start);
					size_t to = std::min(page + kPage, stop);
					if (state.bytes.size() < to)
						state.bytes.resize(to, '\0');
					state.bytes.replace(from, to - from, operation.bytes, from - start, to - from);
				}
			}
			// The size that the first `sized` operations left.
			std::string sizes = synced;
			for (size_t i = lastSync; i < lastSync + sized; i++)
				Apply(fOperations[i], &sizes);
			state.bytes.resize(sizes.size(), '\0');
			states.push_back(state);
			if (!directorySynced && draw == -2) {
				CrashState missing = state;
				missing.exists = false;
				missing.what += ", the file's name lost";
				states.push_back(missing);
			}
		}
		return states;
	}

	size_t Count() const { return fOperations.size(); }

private:
	std::vector<Operation> fOperations;
	bool fExistedBefore;
	std::string fBefore;
};

class PowerCutThreaded : public PrefsTest {
protected:
	std::vector<std::string> Driver(std::vector<std::string> arguments)
	{
		arguments.insert(arguments.begin(), PREFS_CRASH_DRIVER);
		return arguments;
	}

	std::string Path() const { return fConfig.SetPath("app", "set"); }
	std::string Log() const { return fConfig.In("log"); }

	// Notes the file as it stands, where the next record begins.
	void StartRecord()
	{
		struct stat info;
		fExisted = stat(Path().c_str(), &info) == 0;
		fBefore = ReadFile(Path());
		unlink(Log().c_str());
	}

	// Runs the driver's saves, adding their operations to the record. A run
	// that ends itself at an operation (a kill) exits all the same.
	void Record(std::vector<std::string> arguments)
	{
		arguments.insert(arguments.begin(), {"record", Log()});
		ChildResult recorded = ChildProcess::Run(Driver(arguments), {}, 120000);
		ASSERT_EQ(recorded.exitCode, 0) << recorded.out << recorded.err;
	}

	// Loads every state that a cut in the record may leave, and checks
	// each: no state may load older than the last save that had returned,
	// in the record or, before the first, than floor. The states go to
	// *kept when asked for.
	void CutEverywhere(int draws, unsigned seed, int32 floor = 0,
		std::vector<CrashState>* kept = nullptr)
	{
		PowerCut power(ReadLog(Log()), fExisted, fBefore);
		ASSERT_GT(power.Count(), 0u);

		std::mt19937 random(seed);
		std::vector<CrashState> states;
		for (size_t end = 0; end <= power.Count(); end++) {
			std::vector<CrashState> more = power.StatesAt(end, draws, random);
			for (CrashState& state : more)
				state.lastReturned = std::max(state.lastReturned, floor);
			states.insert(states.end(), more.begin(), more.end());
		}

		const std::string root = fConfig.In("states");
		for (size_t i = 0; i < states.size(); i++) {
			std::string home = root + "/" + std::to_string(i);
			std::string directory = home + "/user/_LP_app";
			std::error_code error;
			std::filesystem::create_directories(directory, error);
			std::filesystem::create_directories(home + "/common", error);
			ASSERT_FALSE(error) << error.message();
			if (states[i].exists) {
				ASSERT_TRUE(WriteFile(directory + "/set", states[i].bytes));
			}
		}
		// Loaded by a few drivers side by side, each state in a process of
		// its own.
		const size_t kLoaders = 4;
		std::vector<std::string> inputs(kLoaders);
		for (size_t i = 0; i < states.size(); i++)
			inputs[i % kLoaders] += root + "/" + std::to_string(i) + "\n";
		std::vector<std::unique_ptr<ChildProcess>> loaders;
		for (const std::string& input : inputs) {
			loaders.push_back(std::make_unique<ChildProcess>(Driver({"load-many"})));
			loaders.back()->SetInput(input);
			ASSERT_TRUE(loaders.back()->Start());
		}
		std::string out;
		for (auto& loader : loaders) {
			ChildResult result = loader->Wait(300000);
			ASSERT_FALSE(result.timedOut);
			out += result.out;
		}

		std::istringstream lines(out);
		size_t checked = 0;
		int failures = 0;
		for (std::string line; std::getline(lines, line);) {
			size_t space = line.find(' ');
			ASSERT_NE(space, std::string::npos) << line;
			size_t index = std::stoul(line.substr(root.size() + 1, space));
			ASSERT_LT(index, states.size());
			const CrashState& state = states[index];
			std::string result = line.substr(space + 1);
			int32 generation = -1;
			bool whole = false;
			if (result.rfind("gen ", 0) == 0) {
				std::istringstream words(result.substr(4));
				std::string kind;
				words >> generation >> kind;
				whole = kind == "whole";
			}
			checked++;
			if (!whole || generation < state.lastReturned) {
				if (getenv("CUT_DEBUG") != nullptr && failures == 0) {
					WriteFile("/tmp/cut-state", state.bytes);
					WriteFile("/tmp/cut-before", fBefore);
					std::string ops;
					for (const Operation& operation : ReadLog(Log()))
						ops += std::to_string(operation.kind) + ":"
							+ std::to_string(operation.offset) + ":"
							+ std::to_string(operation.bytes.size()) + " ";
					fprintf(stderr, "%s\n", ops.c_str());
				}
				if (failures++ < 10) {
					ADD_FAILURE() << state.what << ": loaded \"" << result
								  << "\", the last save that returned was generation "
								  << state.lastReturned;
				}
			}
		}
		EXPECT_EQ(checked, states.size());
		EXPECT_EQ(failures, 0) << "of " << states.size() << " states";
		std::error_code error;
		std::filesystem::remove_all(root, error);
		if (kept != nullptr)
			*kept = std::move(states);
	}

	// The generation that the set's file loads as now, or -1.
	int32 LoadedGeneration()
	{
		ChildResult loaded = ChildProcess::Run(Driver({"load"}));
		int32 generation = -1;
		if (sscanf(loaded.out.c_str(), "gen %d whole", &generation) != 1)
			ADD_FAILURE() << "the file does not load: " << loaded.out;
		return generation;
	}

	// Puts a state in the set's place, as what the next record starts from.
	void Restore(const CrashState& state)
	{
		unlink(Path().c_str());
		if (state.exists) {
			ASSERT_TRUE(WriteFile(Path(), state.bytes));
		}
	}

	bool fExisted = false;
	std::string fBefore;
};

TEST_F(PowerCutThreaded, EveryStateLoadsAWholeGenerationNoOlderThanTheLastReturnedSave)
{
	// The first run makes the file; the second goes on in a process that
	// finds it as the first left it.
	StartRecord();
	Record({"14"});
	CutEverywhere(12, 1);
	if (HasFailure())
		return;
	std::vector<CrashState> states;
	StartRecord();
	Record({"10"});
	CutEverywhere(12, 2, 0, &states);
	if (HasFailure())
		return;

	// Faults in a row: saves that start from what a cut left (a head cut
	// short, a record half written, a file without its name), cut again.
	std::mt19937 random(3);
	for (int run = 0; run < 6 && !HasFailure(); run++) {
		const CrashState& start = states[random() % states.size()];
		SCOPED_TRACE("after a " + start.what);
		Restore(start);
		StartRecord();
		Record({"4"});
		CutEverywhere(8, 10 + run, start.lastReturned);
	}
}

TEST_F(PowerCutThreaded, AKilledSaveAndTheSavesAfterItSurviveACutAtAnyPoint)
{
	// What a killed save wrote is not on the disk until a later sync: the
	// loads and saves after the kill must not lean on it before then, in a
	// process that loads after the kill, and in one that had loaded before.
	StartRecord();
	Record({"5"});
	ASSERT_FALSE(HasFailure());
	std::mt19937 random(4);
	const long keeps[] = {0, -1, 1, 2, 10};
	const std::string signal = fConfig.In("go");
	for (int run = 0; run < 10 && !HasFailure(); run++) {
		long operation = random() % 30;
		long keep = keeps[random() % (sizeof(keeps) / sizeof(keeps[0]))];
		bool loadedBefore = run % 2 == 1;
		SCOPED_TRACE("killed at operation " + std::to_string(operation) + ", keeping "
			+ std::to_string(keep) + " pages, the next saver loaded "
			+ (loadedBefore ? "before" : "after"));
		int32 floor = LoadedGeneration();
		StartRecord();
		if (loadedBefore) {
			unlink(signal.c_str());
			ChildProcess later(Driver({"later", signal, "3"}), {"PREFS_CRASH_LOG=" + Log()});
			ASSERT_TRUE(later.Start());
			std::string line;
			ASSERT_TRUE(later.ReadLine(&line, 20000));
			ASSERT_EQ(line, "loaded");
			Record({"6", std::to_string(operation), std::to_string(keep)});
			ASSERT_TRUE(WriteFile(signal, ""));
			ChildResult result = later.Wait(60000);
			ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
		} else {
			Record({"6", std::to_string(operation), std::to_string(keep)});
			Record({"3"});
		}
		CutEverywhere(6, 20 + run, floor);
	}
}

} // namespace
