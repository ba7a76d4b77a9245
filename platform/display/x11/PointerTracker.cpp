#include "PointerTracker.h"

PointerTracker::PointerTracker(Query query, Clock clock)
	: fQuery(std::move(query))
	, fClock(clock)
{
}

PointerTracker::Position
PointerTracker::Read()
{
	std::lock_guard<std::mutex> locked(fMutex);
	bigtime_t now = fClock();
	// The flag goes down before the question is asked: a move after this
	// point raises it again for the next read.
	bool moved = fMoved.exchange(false);
	if (!fKnown || moved || !fFollowing.load() || now - fAnsweredAt >= kMaxAge) {
		Position answer;
		if (fQuery(&answer)) {
			fPosition = answer;
			fKnown = true;
			fAnsweredAt = now;
		} else {
			fMoved.store(true);
		}
	}
	return fPosition;
}

void
PointerTracker::Follow()
{
	fFollowing.store(true);
}

bool
PointerTracker::IsFollowing() const
{
	return fFollowing.load();
}

void
PointerTracker::Moved()
{
	fMoved.store(true);
}
