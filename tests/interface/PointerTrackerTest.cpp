// The pointer tracker's rules, with a made-up server and clock: when a read
// asks the server and when an earlier answer serves.
#include "CaseName.h"
#include "PointerTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bigtime_t sNow = 0;

bigtime_t
fake_clock()
{
	return sNow;
}

// A server whose pointer the test places, and which counts the questions.
struct FakeServer {
	PointerTracker::Position pointer;
	bool answers = true;
	int questions = 0;

	PointerTracker::Query Query()
	{
		return [this](PointerTracker::Position* position) {
			questions++;
			if (answers)
				*position = pointer;
			return answers;
		};
	}
};

// One step of a case: time passes, something happens, then a read.
struct Step {
	bigtime_t after;
	enum { kNothing, kMove, kWarp, kRawEventOnly, kServerFails } happens;
	bool asks;
	int32 x;
};

struct Case {
	const char* name;
	bool following;
	std::vector<Step> steps;
};

class PointerTrackerTable : public testing::TestWithParam<Case> {};

TEST_P(PointerTrackerTable, AsksOnlyWhenTheAnswerMayHaveChanged)
{
	const Case& c = GetParam();
	sNow = 1000000;
	FakeServer server;
	PointerTracker tracker(server.Query(), &fake_clock);
	if (c.following)
		tracker.Follow();
	int32 x = 0;
	for (size_t i = 0; i < c.steps.size(); i++) {
		const Step& step = c.steps[i];
		sNow += step.after;
		server.answers = true;
		switch (step.happens) {
			case Step::kMove:
				server.pointer.x = ++x;
				tracker.Moved();
				break;
			case Step::kWarp:
				// The pointer goes elsewhere without a raw event.
				server.pointer.x = ++x;
				break;
			case Step::kRawEventOnly:
				tracker.Moved();
				break;
			case Step::kServerFails:
				// A move that the server then cannot tell.
				server.pointer.x = ++x;
				server.answers = false;
				tracker.Moved();
				break;
			case Step::kNothing:
				break;
		}
		int before = server.questions;
		PointerTracker::Position read = tracker.Read();
		EXPECT_EQ(server.questions - before, step.asks ? 1 : 0) << "step " << i;
		EXPECT_EQ(read.x, step.x) << "step " << i;
	}
}

INSTANTIATE_TEST_SUITE_P(PointerTracker, PointerTrackerTable,
	testing::Values(Case{"WithoutRawEventsEveryReadAsks", false,
						{{0, Step::kNothing, true, 0}, {1000, Step::kNothing, true, 0},
							{1000, Step::kWarp, true, 1}}},
		Case{"AStillPointerIsAskedForOnceAndThenEvery250Ms", true,
			{{0, Step::kNothing, true, 0}, {30000, Step::kNothing, false, 0},
				{30000, Step::kNothing, false, 0}, {189999, Step::kNothing, false, 0},
				{1, Step::kNothing, true, 0}, {30000, Step::kNothing, false, 0}}},
		Case{"AMoveIsAskedForAtTheNextReadOnly", true,
			{{0, Step::kNothing, true, 0}, {30000, Step::kMove, true, 1},
				{30000, Step::kNothing, false, 1}, {30000, Step::kMove, true, 2}}},
		Case{"MovesBetweenTwoReadsCostOneQuestion", true,
			{{0, Step::kNothing, true, 0}, {10000, Step::kRawEventOnly, true, 0},
				{0, Step::kNothing, false, 0}}},
		Case{"AWarpWithoutARawEventIsSeenWithin250Ms", true,
			{{0, Step::kNothing, true, 0}, {30000, Step::kWarp, false, 0},
				{190000, Step::kNothing, false, 0}, {30000, Step::kNothing, true, 1}}},
		Case{"AFailedQuestionKeepsTheLastAnswerAndIsAskedAgain", true,
			{{0, Step::kNothing, true, 0}, {30000, Step::kMove, true, 1},
				{30000, Step::kServerFails, true, 1}, {30000, Step::kNothing, true, 2}}}),
	case_name<Case>);

} // namespace
