// A listener's callback that uses its own set while another thread releases
// that set: the callback may dispose of, reload, save or listen to the set
// again at the very moment the set's last holder goes or its handle is shut
// down. Nothing may crash, hang or be freed twice, with a second handle
// keeping the store alive and without one (the shutdown then tears the
// store down under the callback).
#include "PrefsTest.h"
#include "Eventually.h"

#include <Errors.h>

#include <atomic>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <thread>

namespace {

enum class Action { kDispose, kReload, kSave, kListen };
enum class Racer { kDispose, kShutdown };

struct RaceCase {
	const char* name;
	Action action;
	Racer racer;
	bool storeKeptAlive;
};

// What one round's callback does and what it saw. The callback runs its
// action once, at a moment drawn at random around the racer's call.
struct Round {
	Action action;
	_PREFSet** variable;
	int spins;
	std::atomic<int> phase{0}; // 1 entered, 2 racer going, 3 done
	std::atomic<status_t> status{1};
};

void
Spin(int spins)
{
	for (int i = 0; i < spins; i++)
		sched_yield();
}

void
Callback(_PREFSet* set, void* data)
{
	Round* round = static_cast<Round*>(data);
	int expected = 0;
	if (!round->phase.compare_exchange_strong(expected, 1))
		return;
	while (round->phase.load() < 2)
		sched_yield();
	Spin(round->spins);
	status_t status = B_ERROR;
	switch (round->action) {
		case Action::kDispose:
			status = PREFDisposeSet(round->variable);
			break;
		case Action::kReload:
			status = PREFReloadSet(set);
			break;
		case Action::kSave:
			status = PREFSaveSet(set);
			break;
		case Action::kListen:
			status = PREFListen(set, Callback, round);
			break;
	}
	round->status = status;
	round->phase = 3;
}

// The statuses a callback's call may give: it worked, the set was released
// under it, or the store was torn down under it.
bool
Allowed(status_t status)
{
	return status == B_OK || status == B_BAD_VALUE || status == PREF_NOT_INITIALIZED;
}

class CallbackRaceThreaded : public PrefsTest, public testing::WithParamInterface<RaceCase> {
protected:
	void SetUp() override
	{
		fInterval = __atomic_load_n(&POLL_INTERVAL, __ATOMIC_RELAXED);
		__atomic_store_n(&POLL_INTERVAL, 200, __ATOMIC_RELAXED);
	}

	void TearDown() override
	{
		__atomic_store_n(&POLL_INTERVAL, fInterval, __ATOMIC_RELAXED);
		PrefsTest::TearDown();
	}

	// Gives the set's file a time it never had, so that the listener's
	// next look calls back.
	void Touch(const std::string& path, int round)
	{
		struct timespec times[2];
		times[0].tv_sec = times[1].tv_sec = 1000000 + round;
		times[0].tv_nsec = times[1].tv_nsec = 0;
		ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
	}

	bigtime_t fInterval = 0;
};

TEST_P(CallbackRaceThreaded, NeitherCrashesNorHangsNorFreesTwice)
{
	const RaceCase& race = GetParam();
	const std::string path = fConfig.SetPath("app", "set");
	_PREFHandle* keeper = nullptr;
	if (race.storeKeptAlive) {
		ASSERT_EQ(PREFInit("keeper", &keeper), B_OK);
	}

	// A file with a set in it, so that a reload has something to read.
	{
		_PREFHandle* handle = nullptr;
		_PREFSet* set = nullptr;
		ASSERT_EQ(PREFInit("app", &handle), B_OK);
		ASSERT_EQ(PREFLoadSet(handle, "set", true, &set), B_OK);
		int32 value = 7;
		ASSERT_EQ(PREFSetData(set, "value", &value, sizeof(value), B_INT32_TYPE), B_OK);
		ASSERT_EQ(PREFSaveSet(set), B_OK);
		ASSERT_EQ(PREFShutdown(handle), B_OK);
	}

	srand(1234);
	for (int round = 0; round < 1500; round++) {
		_PREFHandle* handle = nullptr;
		ASSERT_EQ(PREFInit("app", &handle), B_OK);
		// The racer holds the set; a callback that disposes of it holds it
		// once more, so that either of the two may be the last.
		_PREFSet* racerHold = nullptr;
		ASSERT_EQ(PREFLoadSet(handle, "set", true, &racerHold), B_OK);
		_PREFSet* callbackHold = racerHold;
		if (race.action == Action::kDispose) {
			ASSERT_EQ(PREFLoadSet(handle, "set", true, &callbackHold), B_OK);
		}

		Round state;
		state.action = race.action;
		state.variable = &callbackHold;
		state.spins = rand() % 64;
		ASSERT_EQ(PREFListen(callbackHold, Callback, &state), B_OK);
		Touch(path, round);
		ASSERT_TRUE(eventually([&] { return state.phase.load() >= 1; }, 10000000))
			<< "round " << round << ": no callback";

		state.phase = 2;
		Spin(rand() % 64);
		bool handleGone = false;
		if (race.racer == Racer::kShutdown) {
			EXPECT_EQ(PREFShutdown(handle), B_OK);
			handleGone = true;
		} else {
			EXPECT_EQ(PREFDisposeSet(&racerHold), B_OK);
		}
		ASSERT_TRUE(eventually([&] { return state.phase.load() == 3; }, 10000000))
			<< "round " << round << ": the callback did not come back";
		EXPECT_TRUE(Allowed(state.status.load()))
			<< "round " << round << ": " << strerror_status(state.status.load());

		if (!handleGone) {
			// The callback's dispose may have left the last hold to the
			// racer, or the other way round; what is left goes with the
			// handle.
			EXPECT_EQ(PREFShutdown(handle), B_OK);
		}
		if (HasFailure())
			break;
	}
	if (keeper != nullptr) {
		EXPECT_EQ(PREFShutdown(keeper), B_OK);
	}
}

const RaceCase kRaces[] = {
	{"DisposeAgainstDispose", Action::kDispose, Racer::kDispose, true},
	{"DisposeAgainstShutdown", Action::kDispose, Racer::kShutdown, true},
	{"ReloadAgainstDispose", Action::kReload, Racer::kDispose, true},
	{"ReloadAgainstShutdown", Action::kReload, Racer::kShutdown, true},
	{"SaveAgainstDispose", Action::kSave, Racer::kDispose, true},
	{"SaveAgainstShutdown", Action::kSave, Racer::kShutdown, true},
	{"ListenAgainstDispose", Action::kListen, Racer::kDispose, true},
	{"ListenAgainstShutdown", Action::kListen, Racer::kShutdown, true},
	{"DisposeAgainstTheLastShutdown", Action::kDispose, Racer::kShutdown, false},
	{"ReloadAgainstTheLastShutdown", Action::kReload, Racer::kShutdown, false},
	{"SaveAgainstTheLastShutdown", Action::kSave, Racer::kShutdown, false},
	{"ListenAgainstTheLastShutdown", Action::kListen, Racer::kShutdown, false},
};

INSTANTIATE_TEST_SUITE_P(Races, CallbackRaceThreaded, testing::ValuesIn(kRaces),
	[](const testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

} // namespace
