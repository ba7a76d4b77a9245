#include "Painter.h"

#include "Bitmap.h"
#include "DisplayBackEnd.h"
#include "Screen.h"

#include <stdlib.h>

#include <mutex>
#include <utility>

namespace {

uint32
pack(rgb_color color)
{
	return pack_rgb(color.red, color.green, color.blue);
}

// The screen palette as packed pixels; it is fixed for the process.
const uint32*
palette_pixels()
{
	static uint32 table[256];
	static std::once_flag once;
	std::call_once(once, [] {
		BScreen screen;
		for (int32 i = 0; i < 256; i++)
			table[i] = pack(screen.ColorForIndex((uint8)i));
	});
	return table;
}

// Row converters for DrawBitmap: count pixels of a bitmap row into a row of
// the back buffer. The colour space is chosen once per row, so the loops
// hold nothing but the conversion itself.
void
convert_cmap8_row(const uint8* source, uint32* target, int32 count, const uint32* palette)
{
	for (int32 i = 0; i < count; i++)
		target[i] = palette[source[i]];
}

void
convert_gray8_row(const uint8* source, uint32* target, int32 count)
{
	for (int32 i = 0; i < count; i++)
		target[i] = (uint32)source[i] * 0x010101u;
}

// Bytes blue, green, red, alpha in memory.
void
convert_rgb32_row(const uint8* source, uint32* target, int32 count)
{
	for (int32 i = 0; i < count; i++, source += 4)
		target[i] = pack_rgb(source[2], source[1], source[0]);
}

// Asks for the rows of a part of the back buffer ahead of writing them. A
// window's rows lie a whole row apart, a page or so in a wide window, and
// the processor's own prefetching does not cross pages: without this each
// row's first lines miss one after another, and a frame that reaches a
// window whose pixels have gone cold (the eyes' every 30 ms) waits for each.
inline void
prefetch(const uint32* address)
{
#if defined(__x86_64__) || defined(__i386__)
	// As an instruction of its own: the compiler drops a loop of nothing
	// but __builtin_prefetch() as if it did nothing.
	asm volatile("prefetcht0 %0" : : "m"(*address));
#else
	__builtin_prefetch(address, 0, 3);
#endif
}

void
prefetch_for_writing(BackBuffer::Access& access, const IntRect& area)
{
	constexpr int32 kPixelsPerLine = 64 / sizeof(uint32);
	for (int32 y = area.top; y <= area.bottom; y++) {
		const uint32* row = access.Row(y);
		for (int32 x = area.left; x <= area.right; x += kPixelsPerLine)
			prefetch(row + x);
		prefetch(row + area.right);
	}
}

} // namespace

Painter::Painter(BackBuffer& buffer, ClipRegion region, int32 scale)
	: fBuffer(buffer)
	, fRegion(std::move(region))
	, fScale(scale)
{
	fRegion.ScaleBy(scale);
}

template<typename Paint>
void
Painter::PaintEachPiece(BackBuffer::Access& access, const IntRect& target, Paint&& paint)
{
	fRegion.IntersectWith(access.Bounds());
	for (const IntRect& piece : fRegion.Rects()) {
		IntRect r = piece.Intersect(target);
		if (!r.IsValid())
			continue;
		paint(r);
		access.MarkChanged(r);
	}
}

void
Painter::DrawBitmap(const BBitmap& bitmap, int32 left, int32 top)
{
	BRect bounds = bitmap.Bounds();
	int32 width = bounds.IntegerWidth();
	int32 height = bounds.IntegerHeight();
	IntRect target{left, top, left + width - 1, top + height - 1};
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	int32 bytesPerRow = bitmap.BytesPerRow();
	color_space space = bitmap.ColorSpace();
	const uint32* palette = space == B_CMAP8 ? palette_pixels() : nullptr;

	BackBuffer::Access access(fBuffer);
	// The values go into the loop as copies: as references the compiler
	// must read them again after the pixels it writes, which may alias
	// them, and the gray frame's conversion took a sixth longer so
	// (bench/display).
	PaintEachPiece(access, target,
		[&access, bits, bytesPerRow, space, palette, left, top](IntRect r) {
			prefetch_for_writing(access, r);
			int32 count = r.Width();
			for (int32 y = r.top; y <= r.bottom; y++) {
				const uint8* source = bits + (size_t)(y - top) * bytesPerRow;
				uint32* row = access.Row(y) + r.left;
				int32 first = r.left - left;
				switch (space) {
					case B_CMAP8:
						convert_cmap8_row(source + first, row, count, palette);
						break;
					case B_GRAY8:
						convert_gray8_row(source + first, row, count);
						break;
					case B_RGB32:
					case B_RGBA32:
						convert_rgb32_row(source + 4 * (size_t)first, row, count);
						break;
					default:
						break;
				}
			}
		});
}

void
Painter::DrawBitmapScaled(const BBitmap& bitmap, const IntRect& target)
{
	BRect bounds = bitmap.Bounds();
	int32 width = bounds.IntegerWidth();
	int32 height = bounds.IntegerHeight();
	if (target.Width() == width && target.Height() == height) {
		DrawBitmap(bitmap, target.left, target.top);
		return;
	}
	if (!target.IsValid() || width <= 0 || height <= 0)
		return;
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	int32 bytesPerRow = bitmap.BytesPerRow();
	color_space space = bitmap.ColorSpace();
	if (space != B_CMAP8 && space != B_GRAY8 && space != B_RGB32 && space != B_RGBA32)
		return;
	const uint32* palette = space == B_CMAP8 ? palette_pixels() : nullptr;
	int64 targetWidth = target.Width(), targetHeight = target.Height();

	BackBuffer::Access access(fBuffer);
	PaintEachPiece(access, target, [&](IntRect r) {
		for (int32 y = r.top; y <= r.bottom; y++) {
			int64 sy = (int64)(y - target.top) * height / targetHeight;
			const uint8* source = bits + (size_t)sy * bytesPerRow;
			uint32* row = access.Row(y);
			for (int32 x = r.left; x <= r.right; x++) {
				int64 sx = (int64)(x - target.left) * width / targetWidth;
				if (space == B_CMAP8)
					row[x] = palette[source[sx]];
				else if (space == B_GRAY8)
					row[x] = (uint32)source[sx] * 0x010101u;
				else
					row[x] = pack_rgb(source[4 * sx + 2], source[4 * sx + 1], source[4 * sx]);
			}
		}
	});
}

void
Painter::FillRect(const IntRect& units, rgb_color color)
{
	IntRect rect = fScale == 1 ? units
							   : IntRect{units.left * fScale, units.top * fScale,
									 (units.right + 1) * fScale - 1,
									 (units.bottom + 1) * fScale - 1};
	fRegion.IntersectWith(rect);
	BackBuffer::Access access(fBuffer);
	uint32 pixel = pack(color);
	for (const IntRect& piece : fRegion.Rects())
		access.FillRect(piece, pixel);
}

void
Painter::StrokeLine(int32 x0, int32 y0, int32 x1, int32 y1, rgb_color color)
{
	BackBuffer::Access access(fBuffer);
	fRegion.IntersectWith(access.Bounds());
	uint32 pixel = pack(color);
	// Bresenham's walk, one pixel per step of the longer axis.
	int32 dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
	int32 dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
	int32 error = dx + dy;
	for (;;) {
		if (fScale == 1) {
			for (const IntRect& piece : fRegion.Rects()) {
				if (x0 >= piece.left && x0 <= piece.right && y0 >= piece.top
					&& y0 <= piece.bottom) {
					access.Row(y0)[x0] = pixel;
					access.MarkChanged(IntRect{x0, y0, x0, y0});
					break;
				}
			}
		} else {
			// A unit of the line is a square of pixels.
			IntRect block{x0 * fScale, y0 * fScale, x0 * fScale + fScale - 1,
				y0 * fScale + fScale - 1};
			for (const IntRect& piece : fRegion.Rects()) {
				IntRect r = piece.Intersect(block);
				if (r.IsValid())
					access.FillRect(r, pixel);
			}
		}
		if (x0 == x1 && y0 == y1)
			break;
		int32 twice = 2 * error;
		if (twice >= dy) {
			error += dy;
			x0 += sx;
		}
		if (twice <= dx) {
			error += dx;
			y0 += sy;
		}
	}
}

void
Painter::BlendMask(const TextMask& mask, int32 left, int32 top, rgb_color color)
{
	IntRect target{left, top, left + mask.width - 1, top + mask.height - 1};
	BackBuffer::Access access(fBuffer);
	PaintEachPiece(access, target, [&access, &mask, left, top, color](IntRect r) {
		for (int32 y = r.top; y <= r.bottom; y++) {
			uint32* row = access.Row(y);
			const uint8* coverage = mask.coverage.data() + (size_t)(y - top) * mask.width;
			for (int32 x = r.left; x <= r.right; x++) {
				uint32 a = coverage[x - left];
				if (a == 0)
					continue;
				uint32 p = row[x];
				auto blend = [a](uint32 under, uint32 over) {
					return (under * (255 - a) + over * a + 127) / 255;
				};
				row[x] = pack_rgb(blend(p >> 16 & 0xff, color.red),
					blend(p >> 8 & 0xff, color.green), blend(p & 0xff, color.blue));
			}
		}
	});
}
