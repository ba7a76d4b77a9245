// What a press on a dragger does: with the primary button it drags the
// dragger's target out as a replicant, its archive (Archive with deep set,
// flattened) carried by the display's drag to whatever window accepts it;
// with the secondary button it asks the dragger's window to remove the
// target (B_TRASH_TARGET), which a host of replicants does and any other
// window ignores. The target itself stays where it is either way.
//
// Thread rules: called on the dragger's window's thread, with the window
// locked, from BDragger::MouseDown.
#ifndef VISTREL_REPLICANT_DRAG_H
#define VISTREL_REPLICANT_DRAG_H

#include "Point.h"

class BDragger;
class BMessage;

class ReplicantDrag {
public:
	static void MouseDown(BDragger* dragger, BPoint where);

	// The drag's data for a target: its flattened archive. B_OK, or the
	// archive's or the flattening's failure.
	static status_t Flatten(const BMessage& archive, char** data, size_t* size);
};

#endif
