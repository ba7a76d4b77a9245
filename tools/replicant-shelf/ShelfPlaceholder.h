// What the shelf shows in place of a replicant that it does not start (one
// that would take it past its budget of eyes): a grey box of the
// replicant's frame with a short text saying why. The replicant's archive
// stays in the store untouched.
//
// Thread rules: a view like any other; it belongs to its window's thread.
#ifndef VISTREL_SHELF_PLACEHOLDER_H
#define VISTREL_SHELF_PLACEHOLDER_H

#include "View.h"

class ShelfPlaceholder : public BView {
public:
	explicit ShelfPlaceholder(BRect frame);

	void Draw(BRect updateRect) override;

	// The frame that an archive's view would have, or a box of
	// kDefaultSize at the origin when the archive holds none a shelf
	// could show.
	static BRect FrameOf(const BMessage& archive);

	static constexpr BRect kDefaultSize = BRect(0, 0, 159, 39);
	static constexpr const char* kText[2] = {"Not started:", "too many eyes"};
	static constexpr rgb_color kColor = {150, 154, 160, 255};
};

#endif
