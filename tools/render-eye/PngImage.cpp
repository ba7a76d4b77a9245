/*
 * Keeps an image as packed rows of 8-bit channels and writes it as a PNG through libpng. SetPixel
 * fills the buffer; Write opens the file, has write_rows encode the buffer, and then checks that
 * the stream could be flushed and closed. A failure at any step after the opening removes the
 * file.
 */
#include "PngImage.h"

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

// The vector starts as zeros, so a pixel that is never set is black, and transparent in an image
// with alpha. The cast makes the product a size_t from its first step.
PngImage::PngImage(int32 width, int32 height, bool withAlpha)
	: fWidth(width)
	, fHeight(height)
	, fChannels(withAlpha ? 4 : 3)
	, fRows((size_t)width * height * fChannels)
{
}

void
PngImage::SetPixel(int32 x, int32 y, rgb_color color)
{
	if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
		return;
	// In an RGB image 100 wide, the pixel x 2, y 1 starts at byte (100 + 2) * 3 = 306.
	uint8* pixel = &fRows[((size_t)y * fWidth + x) * fChannels];
	pixel[0] = color.red;
	pixel[1] = color.green;
	pixel[2] = color.blue;
	if (fChannels == 4)
		pixel[3] = color.alpha;
}

namespace {

// libpng reports errors by a long jump out of the failing call; this
// handler records the text first.
void
record_error(png_structp png, png_const_charp message)
{
	std::string* error = (std::string*)png_get_error_ptr(png);
	if (error != nullptr)
		*error = message;
	// libpng requires that an error handler does not return.
	png_longjmp(png, 1);
}

// Writes every row; false when libpng or the file failed. Kept apart from
// the caller so that the long jump crosses no object with a destructor.
bool
write_rows(FILE* file, int32 width, int32 height, int32 channels, const uint8* rows,
	std::string* error)
{
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, record_error, nullptr);
	if (png == nullptr)
		return false;
	png_infop info = png_create_info_struct(png);
	if (info == nullptr) {
		png_destroy_write_struct(&png, nullptr);
		return false;
	}
	// Has to come before the first call that writes, since the jump lands here. png and info are
	// not changed after it, so both can still be destroyed.
	if (setjmp(png_jmpbuf(png))) {
		png_destroy_write_struct(&png, &info);
		return false;
	}
	png_init_io(png, file);
	png_set_IHDR(png, info, width, height, 8,
		channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
		PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_write_info(png, info);
	for (int32 y = 0; y < height; y++)
		png_write_row(png, rows + (size_t)y * width * channels);
	png_write_end(png, nullptr);
	png_destroy_write_struct(&png, &info);
	return true;
}

} // namespace

status_t
PngImage::Write(const char* path, std::string* error) const
{
	std::string message;
	FILE* file = fopen(path, "wb");
	if (file == nullptr) {
		*error = std::string(path) + ": " + strerror(errno);
		return B_IO_ERROR;
	}
	bool written = write_rows(file, fWidth, fHeight, fChannels, fRows.data(), &message);
	// Data may still sit in the stream's buffer, so a full disk can first show here or at fclose.
	// The earliest error's text is kept.
	if (fflush(file) != 0 && written) {
		written = false;
		message = strerror(errno);
	}
	if (fclose(file) != 0 && written) {
		written = false;
		message = strerror(errno);
	}
	if (!written) {
		// Opening with "wb" has already emptied any earlier file at path, so that one is gone too.
		unlink(path);
		*error = std::string(path) + ": " + (message.empty() ? "cannot write the image" : message);
		return B_IO_ERROR;
	}
	return B_OK;
}
