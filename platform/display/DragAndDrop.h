// What the display back ends share about dragging a message from one window
// to another: the MIME type the flattened message travels under, the
// distance the pointer must go before a press becomes a drag, and the
// delivery of a dropped message to the window under the drop.
//
// A drag carries a flattened BMessage (for a replicant, its archive) and the
// offset of the grab within the dragged view. A window gets the drop only
// when it accepts drops (BWindow::SetAcceptsDrops); it then finds the
// message, unflattened, with WasDropped() true and DropPoint() the screen
// point of the release (the offset as DropPoint's out argument), in
// MessageReceived on its own thread. Elsewhere a drop does nothing. Back
// ends give the point and the offset in pixels; the window gets them in its
// units (DisplayScale).
//
// Thread rules: Deliver() may be called from any thread while the window
// cannot go away (the back end holds its table of windows); it only posts.
#ifndef VISTREL_DRAG_AND_DROP_H
#define VISTREL_DRAG_AND_DROP_H

#include "Point.h"

class WindowHost;

class DragAndDrop {
public:
	// The type of the data between processes.
	static constexpr const char* kMimeType = "application/x-vistrel-message";
	// Pixels the pointer moves, in either axis, before a press drags; a
	// click on a handle drops nothing.
	static constexpr float kThreshold = 4;
	// A drag carries at most this much.
	static constexpr size_t kMaxSize = 16 * 1024 * 1024;

	// True when the pointer has left the press point far enough.
	static bool PastThreshold(BPoint pressed, BPoint now);
	// Unflattens and posts the message to the window. B_NOT_ALLOWED when
	// the window does not accept drops, B_BAD_DATA when the bytes are not a
	// message, else what posting gave.
	static status_t Deliver(WindowHost* window, const void* data, size_t size, BPoint screenWhere,
		BPoint offset);
};

#endif
