/*
 * Picks the visual, depth and colour map to draw with, then turns 0xRRGGBB colours into that
 * visual's pixel values. Choose() has to succeed first, since Pixel() and Convert() read the
 * visual, channel layout and nearest-colour function it sets. On a PseudoColor visual the palette
 * fills a colour map made here and a pixel is a palette index; otherwise a pixel is put together
 * from the three channels. Close() gives back a colour map made here but leaves the screen's
 * default one alone.
 */
#include "X11Visual.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Five bits a channel, as a 16-bit screen has: enough to keep the palette's
// shades apart.
constexpr int kLeastFaithfulDepth = 15;
constexpr int kPaletteSize = 256;

const char*
class_name(int visualClass)
{
	switch (visualClass) {
		case StaticGray:
			return "StaticGray";
		case GrayScale:
			return "GrayScale";
		case StaticColor:
			return "StaticColor";
		case PseudoColor:
			return "PseudoColor";
		case TrueColor:
			return "TrueColor";
		case DirectColor:
			return "DirectColor";
		default:
			return "unknown";
	}
}

// The visual of the class on the screen that accept() takes and that no
// other taken one is better() than.
template<typename Accept, typename Better>
bool
find_visual(Display* display, int screen, int visualClass, XVisualInfo* chosen, Accept accept,
	Better better)
{
	XVisualInfo wanted = {};
	wanted.screen = screen;
	wanted.c_class = visualClass;
	int count = 0;
	XVisualInfo* found = XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted,
		&count);
	const XVisualInfo* best = nullptr;
	for (int i = 0; i < count; i++) {
		// Ties keep the visual listed first, as long as better() is strict.
		if (accept(found[i]) && (best == nullptr || better(found[i], *best)))
			best = &found[i];
	}
	// Copied out because the list is freed below; the Visual it points to belongs to the display
	// and outlives the list.
	if (best != nullptr)
		*chosen = *best;
	if (found != nullptr)
		XFree(found);
	return best != nullptr;
}

} // namespace

// Reduces a channel mask to the position of its lowest set bit and the length of the run of ones
// from there: 0xf800 gives shift 11 and bits 5.
void
X11Visual::Channel::From(unsigned long mask)
{
	shift = 0;
	bits = 8;
	// A zero mask has no set bit to stop the loop below, which would never end.
	if (mask == 0)
		return;
	while ((mask & 1) == 0) {
		mask >>= 1;
		shift++;
	}
	bits = 0;
	while (mask & 1) {
		mask >>= 1;
		bits++;
	}
}

status_t
X11Visual::Choose(Display* display, int screen, const DisplayBackEnd::Palette& palette,
	std::string* failure)
{
	fNearest = palette.nearest;
	Visual* standard = DefaultVisual(display, screen);
	// The order of preference: the default visual if it has colour channels, a TrueColor one of
	// depth 15 to 24, a PseudoColor one if the palette has a nearest-colour function, then
	// TrueColor of any depth up to 24. The Take methods change the fields only on success, so a
	// failed try leaves nothing behind for the next.
	if (standard->c_class == TrueColor || standard->c_class == DirectColor) {
		fVisual = standard;
		fDepth = DefaultDepth(display, screen);
		fColormap = DefaultColormap(display, screen);
	} else if (!TakeTrueColor(display, screen, kLeastFaithfulDepth)
		&& !(fNearest != nullptr && TakePseudoColor(display, screen))
		&& !TakeTrueColor(display, screen, 1)) {
		*failure = std::string("the display offers no colour visual to draw with (its default is ")
			+ class_name(standard->c_class) + " of depth "
			+ std::to_string(DefaultDepth(display, screen))
			+ "); a TrueColor visual or a PseudoColor one of 256 colours is needed";
		return B_UNSUPPORTED;
	}
	if (fPseudoColor) {
		// Cell i receives palette colour i, which lets Pixel() use the result of fNearest as the
		// pixel value without a further lookup.
		for (int i = 0; i < kPaletteSize; i++) {
			XColor color = {};
			color.pixel = (unsigned long)i;
			uint32 rgb = palette.colors[i];
			// 8 bits to 16: 0xab becomes 0xabab, so 0xff is full intensity.
			color.red = (unsigned short)((rgb >> 16 & 0xff) * 0x101);
			color.green = (unsigned short)((rgb >> 8 & 0xff) * 0x101);
			color.blue = (unsigned short)((rgb & 0xff) * 0x101);
			color.flags = DoRed | DoGreen | DoBlue;
			XStoreColor(display, fColormap, &color);
		}
	}
	fRed.From(fVisual->red_mask);
	fGreen.From(fVisual->green_mask);
	fBlue.From(fVisual->blue_mask);
	return B_OK;
}

bool
X11Visual::TakeTrueColor(Display* display, int screen, int leastDepth)
{
	// Depth 32 carries an alpha channel that a compositor would read as the
	// window's transparency: 24 is the deepest taken.
	XVisualInfo info;
	if (!find_visual(
			display, screen, TrueColor, &info,
			[&](const XVisualInfo& v) { return v.depth >= leastDepth && v.depth <= 24; },
			[](const XVisualInfo& v, const XVisualInfo& best) { return v.depth > best.depth; }))
		return false;
	fVisual = info.visual;
	fDepth = info.depth;
	// The default colour map belongs to the default visual, and X refuses a window whose colour
	// map is of another visual.
	fColormap = XCreateColormap(display, RootWindow(display, screen), fVisual, AllocNone);
	fOwnColormap = true;
	return true;
}

bool
X11Visual::TakePseudoColor(Display* display, int screen)
{
	// The default visual first: its windows and the window manager's frames
	// then share the server's pixel layout.
	Visual* standard = DefaultVisual(display, screen);
	XVisualInfo info;
	// The default visual replaces an earlier choice and is never replaced itself; if it does not
	// qualify, the first one listed stays.
	if (!find_visual(
			display, screen, PseudoColor, &info,
			[](const XVisualInfo& v) { return v.colormap_size >= kPaletteSize; },
			[&](const XVisualInfo& v, const XVisualInfo&) { return v.visual == standard; }))
		return false;
	fVisual = info.visual;
	fDepth = info.depth;
	// AllocAll makes the cells writable, which XStoreColor() in Choose() depends on.
	fColormap = XCreateColormap(display, RootWindow(display, screen), fVisual, AllocAll);
	fOwnColormap = true;
	fPseudoColor = true;
	return true;
}

void
X11Visual::Close(Display* display)
{
	if (fOwnColormap && fColormap != None)
		XFreeColormap(display, fColormap);
	// Cleared so that a second call frees nothing.
	fColormap = None;
	fOwnColormap = false;
}

unsigned long
X11Visual::Pixel(uint32 rgb) const
{
	uint8 red = rgb >> 16 & 0xff;
	uint8 green = rgb >> 8 & 0xff;
	uint8 blue = rgb & 0xff;
	if (fPseudoColor)
		return fNearest(red, green, blue);
	return fRed.Place(red) | fGreen.Place(green) | fBlue.Place(blue);
}

void
X11Visual::Convert(const WindowHost::Pixels& pixels, const IntRect& rect, XImage* image) const
{
	char* data = image->data;
	// True when the image's pixels have the same bytes in memory as the uint32 source, so whole
	// rows can be copied.
	bool direct = !fPseudoColor && image->bits_per_pixel == 32 && fVisual->red_mask == 0xff0000
		&& fVisual->green_mask == 0xff00 && fVisual->blue_mask == 0xff
		&& image->byte_order == LSBFirst && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
	if (direct) {
		for (int32 y = 0; y < rect.Height(); y++) {
			// The top left of rect lands at the image's origin. Rows are stepped by
			// bytes_per_line, which may include padding beyond the width.
			memcpy(data + (size_t)y * image->bytes_per_line, pixels.Row(rect.top + y) + rect.left,
				(size_t)rect.Width() * 4);
		}
		return;
	}
	if (fPseudoColor && image->bits_per_pixel == 8) {
		for (int32 y = 0; y < rect.Height(); y++) {
			const uint32* row = pixels.Row(rect.top + y) + rect.left;
			uint8* out = reinterpret_cast<uint8*>(data + (size_t)y * image->bytes_per_line);
			for (int32 x = 0; x < rect.Width(); x++)
				out[x] = fNearest(row[x] >> 16 & 0xff, row[x] >> 8 & 0xff, row[x] & 0xff);
		}
		return;
	}
	// The slow path for the remaining layouts, such as 16 bits a pixel or swapped bytes:
	// XPutPixel() packs each value the way the image needs.
	for (int32 y = 0; y < rect.Height(); y++) {
		const uint32* row = pixels.Row(rect.top + y) + rect.left;
		for (int32 x = 0; x < rect.Width(); x++)
			XPutPixel(image, x, y, Pixel(row[x]));
	}
}
