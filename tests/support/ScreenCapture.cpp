/*
 * Turns what an X server shows into plain RGB numbers, and moves such numbers to and from PNG
 * files. Read() does the work for Pixel() and SavePng(), the latter handing its pixels to
 * WritePng(). AsShown() works out, without reading the screen, what Read() should give for known
 * colours, so its rounding has to stay the same as that of channel(). Nothing is kept between
 * calls.
 */
#include "ScreenCapture.h"

#include "Screen.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <stdio.h>

#include <algorithm>

namespace {

// Shifts mask and pixel down until the mask starts at bit 0; the mask is then also the channel's
// largest value, which makes it the divisor. With mask 0xf800 the shift is 11 and the mask becomes
// 31, so a held 16 gives 16 * 255 / 31 = 131. A zero mask is answered first, as the loop would not
// end on it.
int
channel(unsigned long pixel, unsigned long mask)
{
	if (mask == 0)
		return 0;
	int shift = 0;
	while ((mask & 1) == 0) {
		mask >>= 1;
		shift++;
	}
	unsigned long value = (pixel >> shift) & mask;
	return (int)(value * 255 / mask);
}

} // namespace

bool
ScreenCapture::Read(const XvfbServer& server, int x, int y, int width, int height,
	std::vector<uint32_t>* pixels)
{
	XInitThreads();
	Display* d = XOpenDisplay(server.Name().c_str());
	if (d == nullptr)
		return false;
	Window root = DefaultRootWindow(d);
	XImage* image = nullptr;
	// A rectangle that leaves the screen makes XGetImage() raise an X error, and Xlib's default
	// handler ends the process; checked here, it is a plain false instead.
	if (width > 0 && height > 0 && x >= 0 && y >= 0 && x + width <= DisplayWidth(d, 0)
		&& y + height <= DisplayHeight(d, 0))
		image = XGetImage(d, root, x, y, width, height, AllPlanes, ZPixmap);
	bool done = image != nullptr;
	Visual* visual = DefaultVisual(d, DefaultScreen(d));
	std::vector<uint32_t> entries;
	if (done && visual->c_class != TrueColor && visual->c_class != DirectColor) {
		// Indices into the colour map that the screen shows.
		int count = 0;
		Colormap* installed = XListInstalledColormaps(d, root, &count);
		// The installed map is preferred to the default one because a window may have brought its
		// own, and the installed one decides the colours seen.
		Colormap shown = count > 0 ? installed[0] : DefaultColormap(d, DefaultScreen(d));
		if (installed != nullptr)
			XFree(installed);
		std::vector<XColor> colors((size_t)visual->map_entries);
		for (size_t i = 0; i < colors.size(); i++)
			colors[i].pixel = i;
		// Fills in the colour of each entry whose pixel number was set above; entries[i] is then
		// the colour of pixel value i.
		XQueryColors(d, shown, colors.data(), (int)colors.size());
		// XColor holds 16 bits a channel, of which the upper 8 are kept: 0xffff becomes 0xff.
		for (const XColor& color : colors)
			entries.push_back((uint32_t)(color.red >> 8) << 16 | (uint32_t)(color.green >> 8) << 8
				| (uint32_t)(color.blue >> 8));
	}
	if (done) {
		pixels->assign((size_t)width * height, 0);
		for (int row = 0; row < height; row++) {
			for (int column = 0; column < width; column++) {
				// With a palette, a pixel beyond the map's entries becomes 0xffffffff, which no
				// real colour equals, as those have a zero top byte.
				unsigned long p = XGetPixel(image, column, row);
				(*pixels)[(size_t)row * width + column] = !entries.empty()
					? (p < entries.size() ? entries[p] : 0xffffffff)
					: (uint32_t)channel(p, image->red_mask) << 16
						| (uint32_t)channel(p, image->green_mask) << 8
						| (uint32_t)channel(p, image->blue_mask);
			}
		}
		XDestroyImage(image);
	}
	XCloseDisplay(d);
	return done;
}

uint32_t
ScreenCapture::Pixel(const XvfbServer& server, int x, int y)
{
	std::vector<uint32_t> pixels;
	if (!Read(server, x, y, 1, 1, &pixels))
		return 0xffffffff;
	return pixels[0];
}

std::vector<uint32_t>
ScreenCapture::AsShown(const XvfbServer& server, const std::vector<uint32_t>& pixels)
{
	XInitThreads();
	Display* d = XOpenDisplay(server.Name().c_str());
	if (d == nullptr)
		return {};
	Visual* visual = DefaultVisual(d, DefaultScreen(d));
	bool palette = visual->c_class != TrueColor && visual->c_class != DirectColor;
	// The masks are copied out because the visual belongs to the connection, which is closed
	// before they are used.
	unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
	XCloseDisplay(d);
	BScreen screen;
	std::vector<uint32_t> shown;
	for (uint32_t p : pixels) {
		uint8_t channels[3] = {(uint8_t)(p >> 16), (uint8_t)(p >> 8), (uint8_t)p};
		if (palette) {
			// The nearest index is looked up and turned back into its colour, so a colour the
			// palette lacks comes out as the one that stands in for it.
			rgb_color c = screen.ColorForIndex(screen.IndexForColor(channels[0], channels[1],
				channels[2]));
			shown.push_back((uint32_t)c.red << 16 | (uint32_t)c.green << 8 | c.blue);
			continue;
		}
		uint32_t value = 0;
		for (int k = 0; k < 3; k++) {
			// The server holds the top bits; Read() scales them back.
			int bits = std::min(8, __builtin_popcountl(masks[k]));
			// For a 5-bit channel, 0x80 is held as 128 >> 3 = 16 and comes back as 16 * 255 / 31 =
			// 131; at 8 bits the shift is 0 and the value is unchanged.
			unsigned long held = (unsigned long)channels[k] >> (8 - bits);
			value = value << 8 | (uint32_t)(held * 255 / ((1UL << bits) - 1));
		}
		shown.push_back(value);
	}
	return shown;
}

bool
ScreenCapture::SavePng(const XvfbServer& server, const std::string& path, int x, int y, int width,
	int height)
{
	std::vector<uint32_t> pixels;
	return Read(server, x, y, width, height, &pixels) && WritePng(path, pixels, width, height);
}

bool
ScreenCapture::WritePng(const std::string& path, const std::vector<uint32_t>& pixels, int width,
	int height)
{
	// The size must fit the vector exactly, since the loops below index it by width and height
	// without looking again.
	if ((size_t)width * height != pixels.size() || width <= 0 || height <= 0)
		return false;
	FILE* file = fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
	bool done = false;
	// Made before setjmp(), so that a jump back from libpng does not skip its destructor.
	std::vector<png_byte> row((size_t)width * 3);
	// libpng reports an error by jumping back here with a nonzero value; the block is then passed
	// over, done stays false, and the clean-up below still runs.
	if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
		png_init_io(png, file);
		png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
			PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
		png_write_info(png, info);
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++) {
				uint32_t p = pixels[(size_t)y * width + x];
				row[3 * x] = (png_byte)(p >> 16);
				row[3 * x + 1] = (png_byte)(p >> 8);
				row[3 * x + 2] = (png_byte)p;
			}
			png_write_row(png, row.data());
		}
		png_write_end(png, nullptr);
		done = true;
	}
	png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
	fclose(file);
	return done;
}

bool
ScreenCapture::ReadPng(const std::string& path, int* width, int* height,
	std::vector<uint32_t>* argb)
{
	png_image image = {};
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_file(&image, path.c_str()))
		return false;
	// Asking for RGBA has libpng convert whatever the file holds, grey or palette included, to
	// four bytes a pixel; the row stride of 0 below means rows without padding.
	image.format = PNG_FORMAT_RGBA;
	std::vector<uint8_t> bytes((size_t)image.width * image.height * 4);
	bool done = png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) != 0;
	png_image_free(&image);
	if (!done)
		return false;
	*width = (int)image.width;
	*height = (int)image.height;
	argb->resize((size_t)image.width * image.height);
	for (size_t i = 0; i < argb->size(); i++) {
		// Bytes in the order R, G, B, A become one number with alpha on top: 11 22 33 ff gives
		// 0xff112233.
		const uint8_t* p = &bytes[4 * i];
		(*argb)[i] = (uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
	}
	return true;
}
