// A dragger: the small handle by which a user drags a view (its target) out
// of its window as a replicant. Pressing the primary button on it and
// dragging carries the target's archive to any window that accepts drops; a
// secondary-button click asks the window to remove the target (see
// ReplicantDrag).
//
// Thread rules: a view like any other; it belongs to its window's thread.
// It does not own its target.
#ifndef VISTREL_DRAGGER_H
#define VISTREL_DRAGGER_H

#include "View.h"

// Posted to the dragger's window by a secondary-button click on the
// dragger; "target" (B_POINTER_TYPE, to compare only) is the target view.
enum {
	B_TRASH_TARGET = 0x5F545447, // '_TTG'
};

class VISTREL_EXPORT BDragger : public BView {
public:
	// target: the view that the dragger carries, usually its parent.
	BDragger(BRect frame, BView* target, uint32 resizingMode = B_FOLLOW_NONE,
		uint32 flags = B_WILL_DRAW);
	~BDragger() override;

	BView* Target() const;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;

private:
	BView* fTarget;
};

#endif
