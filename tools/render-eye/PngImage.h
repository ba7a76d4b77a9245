// An RGB image in memory, or an RGBA one (alpha not premultiplied),
// written out as an 8-bit PNG file.
#ifndef VISTREL_PNG_IMAGE_H
#define VISTREL_PNG_IMAGE_H

#include <string>
#include <vector>

#include "GraphicsDefs.h"

class PngImage {
public:
	PngImage(int32 width, int32 height, bool withAlpha = false);

	// The colour's alpha is kept only in an image with alpha.
	void SetPixel(int32 x, int32 y, rgb_color color);

	// Writes the image to path; on failure nothing is left at path and the
	// error is described in *error. B_OK, B_IO_ERROR or B_NO_MEMORY.
	status_t Write(const char* path, std::string* error) const;

private:
	int32 fWidth;
	int32 fHeight;
	int32 fChannels;
	std::vector<uint8> fRows;
};

#endif
