// Where the pointer is, kept current without a round trip to the server on
// every read.
//
// The display's event thread follows the pointer's raw motion and button
// events (XInput 2, on the root window) and calls Moved() for them; a read
// then asks the server once, and later reads are answered from that answer
// until the pointer moves again. Moves that bring no raw event (a warp by
// any client, XWarpPointer) are seen all the same: an answer older than
// kMaxAge is never given, the read asks again. Until Follow() is called (no
// XInput 2, or no raw events selected yet), every read asks.
//
// The round trip itself is the caller's Query, so that the rules here can be
// tried without a server.
//
// Thread rules: Read() may be called from any thread; fMutex is held across
// the query, so two readers ask once each, in turn, and nothing else is
// taken under it but the query's own connection lock. Moved() and Follow()
// take no lock (the flags are atomics): the event thread never waits for a
// reader's round trip.
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_POINTER_TRACKER_H
#define VISTREL_POINTER_TRACKER_H

#include "OS.h"

#include <atomic>
#include <functional>
#include <mutex>

class PointerTracker {
public:
	// The longest time a read relies on an earlier answer.
	static constexpr bigtime_t kMaxAge = 250000;

	struct Position {
		int32 x = 0;
		int32 y = 0;
		uint32 buttons = 0;
	};

	// Asks the server; false when it could not.
	using Query = std::function<bool(Position* position)>;
	using Clock = bigtime_t (*)();

	explicit PointerTracker(Query query, Clock clock = &system_time);

	// The pointer's position and buttons, asked for when anything may have
	// changed since the last answer. The last answer (or the origin) when
	// the query fails.
	Position Read();

	// Raw events reach the event thread from now on.
	void Follow();
	bool IsFollowing() const;
	// The pointer moved or a button changed.
	void Moved();

	PointerTracker(const PointerTracker&) = delete;
	PointerTracker& operator=(const PointerTracker&) = delete;

private:
	const Query fQuery;
	const Clock fClock;
	std::atomic<bool> fFollowing{false};
	std::atomic<bool> fMoved{true};

	std::mutex fMutex;
	Position fPosition;
	bool fKnown = false;
	bigtime_t fAnsweredAt = 0;
};

#endif
