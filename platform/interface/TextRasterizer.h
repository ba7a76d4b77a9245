// Anti-aliased text for the platform's own drawing (the alerts): a font
// found through fontconfig, its glyphs rendered by FreeType into a coverage
// mask that the caller blends into a back buffer. When no scalable font can
// be had, the display's own core font stands in (DisplayBackEnd::
// RenderFallbackText), and failing that the text is not drawn.
//
// Thread rules: one process-wide font, loaded once; Render() and Measure()
// serialise on an internal mutex and may be called from any thread.
#ifndef VISTREL_TEXT_RASTERIZER_H
#define VISTREL_TEXT_RASTERIZER_H

#include "DisplayBackEnd.h"

class TextRasterizer {
public:
	// The pixel size of the text the platform draws.
	static constexpr int32 kPixelSize = 13;

	// Renders one line of UTF-8 text, scale times the platform's size (the
	// display's scale: the font's own glyphs at that size, or the fallback
	// font's pixels scale times larger); false when neither a scalable font
	// nor the display's fallback font can draw it.
	static bool Render(const char* text, TextMask* mask, int32 scale = 1);
	// The width of the line in pixels, and the line height, at the
	// platform's size (in units of the kits).
	static int32 Measure(const char* text);
	static int32 LineHeight();
};

#endif
