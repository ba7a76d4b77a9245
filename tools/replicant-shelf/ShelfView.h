// The shelf's background: the view that fills the shelf's window and holds
// the replicants as its children, with two lines of help along its bottom.
//
// Thread rules: a view like any other; it belongs to its window's thread.
#ifndef VISTREL_SHELF_VIEW_H
#define VISTREL_SHELF_VIEW_H

#include "View.h"

class ShelfView : public BView {
public:
	explicit ShelfView(BRect frame);

	void Draw(BRect updateRect) override;

	// Two lines of help, the second at the bottom.
	static constexpr const char* kHelp[2] = {
		"Drag a replicant here by its handle.",
		"Right-click its handle to remove it.",
	};
};

#endif
