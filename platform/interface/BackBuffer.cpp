/*
 * Pixels are reached through an Access, which holds the mutex while it lives. What is written
 * through Row() is reported by TakeChanged() only after MarkChanged() has added its area; the area
 * is one rectangle, and the atomic flag is updated with it.
 */
#include "BackBuffer.h"

#include <algorithm>

// The clamped members size the pixels, so even a 0 by 0 request holds one pixel.
BackBuffer::BackBuffer(int32 width, int32 height, uint32 fill)
	: fWidth(std::max<int32>(width, 1))
	, fHeight(std::max<int32>(height, 1))
	, fPixels((size_t)fWidth * fHeight, fill)
{
}

void
BackBuffer::Access::FillRect(const IntRect& rect, uint32 color)
{
	IntRect r = rect.Intersect(Bounds());
	if (!r.IsValid())
		return;
	// Edges are inclusive, hence the + 1: left 2 and right 4 fill three pixels.
	for (int32 y = r.top; y <= r.bottom; y++)
		std::fill(Row(y) + r.left, Row(y) + r.right + 1, color);
	MarkChanged(r);
}

void
BackBuffer::Access::MarkChanged(const IntRect& rect)
{
	fBuffer.fChanged = fBuffer.fChanged.Union(rect.Intersect(Bounds()));
	fBuffer.fHasChanges.store(fBuffer.fChanged.IsValid(), std::memory_order_release);
}

IntRect
BackBuffer::Access::TakeChanged()
{
	IntRect changed = fBuffer.fChanged.Intersect(Bounds());
	fBuffer.fChanged = IntRect();
	fBuffer.fHasChanges.store(false, std::memory_order_release);
	return changed;
}

void
BackBuffer::Access::Resize(int32 width, int32 height, uint32 fill)
{
	width = std::max<int32>(width, 1);
	height = std::max<int32>(height, 1);
	if (width == fBuffer.fWidth && height == fBuffer.fHeight)
		return;
	// Row() still uses the old width here, so the size changes only after the copy. Growing from 4
	// to 6 wide moves row 1 from offset 4 to 6.
	std::vector<uint32> pixels((size_t)width * height, fill);
	int32 keepWidth = std::min(width, fBuffer.fWidth);
	int32 keepHeight = std::min(height, fBuffer.fHeight);
	for (int32 y = 0; y < keepHeight; y++)
		std::copy(Row(y), Row(y) + keepWidth, pixels.data() + (size_t)y * width);
	fBuffer.fPixels.swap(pixels);
	fBuffer.fWidth = width;
	fBuffer.fHeight = height;
	fBuffer.fChanged = Bounds();
	fBuffer.fHasChanges.store(true, std::memory_order_release);
}

std::vector<uint32>
BackBuffer::Copy(const IntRect& rect, IntRect* copied)
{
	Access access(*this);
	IntRect r = rect.Intersect(access.Bounds());
	if (copied != nullptr)
		*copied = r;
	std::vector<uint32> pixels;
	if (!r.IsValid())
		return pixels;
	pixels.reserve((size_t)r.Width() * r.Height());
	for (int32 y = r.top; y <= r.bottom; y++)
		pixels.insert(pixels.end(), access.Row(y) + r.left, access.Row(y) + r.right + 1);
	return pixels;
}
