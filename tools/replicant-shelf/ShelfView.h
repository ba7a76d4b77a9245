// The shelf's background: the view that fills the shelf's window and holds
// the replicants as its children, with three lines of help along its
// bottom, the last of them the shelf's budget of eyes.
//
// Thread rules: a view like any other; it belongs to its window's thread.
#ifndef VISTREL_SHELF_VIEW_H
#define VISTREL_SHELF_VIEW_H

#include "View.h"

class ShelfView : public BView {
public:
	explicit ShelfView(BRect frame);

	void Draw(BRect updateRect) override;

	// The lines of help, the last at the bottom; "%d" stands for the most
	// eyes the shelf runs.
	static constexpr const char* kHelp[3] = {
		"Drag a replicant here by its handle.",
		"Right-click its handle to remove it.",
		"At most %d eyes run; more wait, greyed.",
	};
};

#endif
