// Colours and colour spaces.
#ifndef VISTREL_GRAPHICS_DEFS_H
#define VISTREL_GRAPHICS_DEFS_H

#include "SupportDefs.h"

// Four bytes in memory order red, green, blue, alpha; read as a little-endian
// word that is red | green << 8 | blue << 16 | alpha << 24.
struct VISTREL_EXPORT rgb_color {
	uint8 red;
	uint8 green;
	uint8 blue;
	uint8 alpha;

	constexpr bool operator==(const rgb_color& o) const
	{
		return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
	}
	constexpr bool operator!=(const rgb_color& o) const { return !(*this == o); }
};

// The view colour of a view that the window does not fill before it draws.
inline constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};

typedef enum {
	B_NO_COLOR_SPACE = 0,
	B_RGB32 = 0x0008,
	B_RGBA32 = 0x2008,
	B_COLOR_8_BIT = 0x0004,
	B_CMAP8 = 0x0004,
	B_GRAY8 = 0x0002,
} color_space;

// The screen's palette: 256 entries, index 0 black.
struct VISTREL_EXPORT color_map {
	int32 id;
	rgb_color color_list[256];
	// For each entry, the entry nearest to its inverted colour.
	uint8 inversion_map[256];
	// 18-bit RGB (r >> 2 << 12 | g >> 2 << 6 | b >> 2) to the nearest entry.
	uint8 index_map[1 << 18];
};

#endif
