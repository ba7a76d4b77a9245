// A drag on the in-memory display: started by a dragger's press, it ends
// at the next HeadlessDisplay::MouseUp(), which drops the message on the
// shown window under the release point when that window accepts drops and
// the pointer has gone past the drag threshold, and otherwise drops
// nothing. The release reaches no window as a mouse-up.
//
// Thread rules: every function may be called from any thread. One mutex
// guards the drag; it is taken after the display's own mutex (Drop runs
// under it, while the window under the point cannot go away) and never
// while a window's lock is wanted.
//
// Exported from the platform library, though not installed, for the tests
// that drag in processes which also load the program's image (see
// HeadlessDisplay.h).
#ifndef VISTREL_HEADLESS_DRAG_H
#define VISTREL_HEADLESS_DRAG_H

#include "Point.h"

class WindowHost;

class VISTREL_EXPORT HeadlessDrag {
public:
	// A drag of a copy of the data, pressed at the pointer's place.
	static status_t Start(const void* data, size_t size, BPoint offset, BPoint pressed);
	static bool IsActive();
	// Waits (bounded) until a drag has begun; for tests that press on a
	// dragger and must not release before the window's thread has seen it.
	static bool WaitForStart(bigtime_t timeout);
	// Ends the drag at the point over the window (NULL for none). False when
	// no drag was going on.
	static bool Drop(WindowHost* under, BPoint screenWhere);
	// How many drags have ended in a delivered drop.
	static int32 CountDrops();
};

#endif
