// The private state of a view, shared by the view and window code of the
// platform layer.
//
// Thread rules: everything belongs to the thread that holds the window's
// lock (or to the view's owner while it is in no window), except window,
// which is atomic so that a thread may ask Window() without the lock, as the
// eye views' watchers do before they lock.
#ifndef VISTREL_VIEW_DATA_H
#define VISTREL_VIEW_DATA_H

#include "View.h"
#include "ClipRegion.h"

#include <atomic>
#include <vector>

struct VISTREL_HIDDEN BView::ViewData {
	BRect frame;
	uint32 resizingMode = B_FOLLOW_NONE;
	uint32 flags = 0;
	rgb_color viewColor = {255, 255, 255, 255};
	rgb_color lowColor = {255, 255, 255, 255};
	rgb_color highColor = {0, 0, 0, 255};
	BView* parent = nullptr;
	std::atomic<BWindow*> window{nullptr};
	std::vector<BView*> children;
	// The window's own root view, which holds the views added to the
	// window; it is nobody's Parent().
	bool isTop = false;

	// The view's frame in window coordinates.
	IntRect WindowRect(const BView* view) const;
	// Where the view may draw, in window coordinates: its frame within its
	// ancestors', less its children and the siblings drawn above it.
	ClipRegion VisibleRegion(const BView* view) const;
};

#endif
