#include "ClipRegion.h"

#include <algorithm>

ClipRegion::ClipRegion(const IntRect& rect)
{
	if (rect.IsValid())
		fRects.push_back(rect);
}

void
ClipRegion::ScaleBy(int32 factor)
{
	if (factor == 1)
		return;
	// The pieces stay apart: scaling keeps them disjoint.
	for (IntRect& piece : fRects)
		piece = IntRect{piece.left * factor, piece.top * factor, (piece.right + 1) * factor - 1,
			(piece.bottom + 1) * factor - 1};
}

void
ClipRegion::IntersectWith(const IntRect& rect)
{
	// Most regions lie inside the rectangle already (a view inside its
	// parent): nothing to cut, nothing to allocate.
	if (std::all_of(fRects.begin(), fRects.end(),
			[&](const IntRect& piece) { return piece.Intersect(rect) == piece; }))
		return;
	std::vector<IntRect> kept;
	for (const IntRect& piece : fRects) {
		IntRect cut = piece.Intersect(rect);
		if (cut.IsValid())
			kept.push_back(cut);
	}
	fRects.swap(kept);
}

void
ClipRegion::Exclude(const IntRect& hole)
{
	if (!hole.IsValid())
		return;
	// Most holes miss the region altogether (the siblings of a view in a
	// panel of many): nothing to cut, nothing to allocate.
	if (std::none_of(fRects.begin(), fRects.end(),
			[&](const IntRect& piece) { return piece.Intersect(hole).IsValid(); }))
		return;
	std::vector<IntRect> kept;
	for (const IntRect& r : fRects) {
		IntRect cut = r.Intersect(hole);
		if (!cut.IsValid()) {
			kept.push_back(r);
			continue;
		}
		// Up to four pieces remain: the bands above and below the hole,
		// and the parts left and right of it between them.
		if (r.top < cut.top)
			kept.push_back(IntRect{r.left, r.top, r.right, cut.top - 1});
		if (cut.bottom < r.bottom)
			kept.push_back(IntRect{r.left, cut.bottom + 1, r.right, r.bottom});
		if (r.left < cut.left)
			kept.push_back(IntRect{r.left, cut.top, cut.left - 1, cut.bottom});
		if (cut.right < r.right)
			kept.push_back(IntRect{cut.right + 1, cut.top, r.right, cut.bottom});
	}
	fRects.swap(kept);
}
