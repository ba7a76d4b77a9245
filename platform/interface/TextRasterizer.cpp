/*
 * Turns a line of text into a coverage mask, or measures it, with one FreeType face that the whole
 * process shares. A call takes the font's mutex, loads the face at the first use, sets its size
 * for the scale wanted and then reads metrics or glyphs. Since the size is state of the shared
 * face, it is set under the same lock as the reading. Without a face, Render() turns to the
 * display's fallback text, and the measuring calls can end in estimates made from kPixelSize.
 */
#include "TextRasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

struct Font {
	std::mutex mutex;
	// Set before the first attempt, so a failure is remembered too and later calls do not search
	// for a font again.
	bool tried = false;
	FT_Library library = nullptr;
	FT_Face face = nullptr;
	// The scale the face's size is set for.
	int32 scale = 1;
};

Font&
font()
{
	static Font sFont;
	return sFont;
}

// Called with the font's mutex held.
bool
load_font(Font& f)
{
	if (f.tried)
		return f.face != nullptr;
	f.tried = true;
	if (FT_Init_FreeType(&f.library) != 0)
		return false;
	FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
	if (pattern == nullptr)
		return false;
	FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result;
	FcPattern* match = FcFontMatch(nullptr, pattern, &result);
	FcPatternDestroy(pattern);
	if (match == nullptr)
		return false;
	// The path belongs to the match pattern, so the face has to be opened before that pattern is
	// destroyed.
	FcChar8* file = nullptr;
	int index = 0;
	if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
		FcPatternGetInteger(match, FC_INDEX, 0, &index);
		if (FT_New_Face(f.library, reinterpret_cast<const char*>(file), index, &f.face) != 0)
			f.face = nullptr;
	}
	FcPatternDestroy(match);
	// A width of 0 means the same as the height. This is the size for scale 1, which makes the
	// initial value of Font::scale true.
	if (f.face != nullptr && FT_Set_Pixel_Sizes(f.face, 0, TextRasterizer::kPixelSize) != 0) {
		FT_Done_Face(f.face);
		f.face = nullptr;
	}
	return f.face != nullptr;
}

// Sets the face's size for the scale; called with the font's mutex held.
bool
use_scale(Font& f, int32 scale)
{
	if (f.scale == scale)
		return true;
	if (FT_Set_Pixel_Sizes(f.face, 0, TextRasterizer::kPixelSize * scale) != 0)
		return false;
	f.scale = scale;
	return true;
}

// The mask scale times larger, each pixel a square of pixels.
void
enlarge(TextMask* mask, int32 scale)
{
	// At scale 2, column 5 of the large mask reads column 5 / 2 = 2 of the small one.
	if (scale <= 1)
		return;
	TextMask large;
	large.width = mask->width * scale;
	large.height = mask->height * scale;
	large.baseline = mask->baseline * scale;
	large.coverage.resize((size_t)large.width * large.height);
	for (int32 y = 0; y < large.height; y++)
		for (int32 x = 0; x < large.width; x++)
			large.coverage[(size_t)y * large.width + x]
				= mask->coverage[(size_t)(y / scale) * mask->width + x / scale];
	*mask = std::move(large);
}

// The next code point of UTF-8 text; bad bytes come out as themselves.
uint32
next_code_point(const unsigned char*& s)
{
	uint32 c = *s++;
	// The lead byte tells how many bytes follow and which of its own bits count. For E2 82 AC,
	// extra is 2 and the mask 0x0f, so c goes 0x02, 0x82, 0x20AC.
	int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
	if (extra > 0)
		c &= 0x3f >> extra;
	// Stopping at the first byte that is no continuation keeps a cut-off sequence from running
	// past the terminating NUL.
	for (; extra > 0 && (*s & 0xc0) == 0x80; extra--)
		c = c << 6 | (*s++ & 0x3f);
	return c;
}

// Lays the text out; with a mask, also draws it. Called with the mutex held.
int32
lay_out(FT_Face face, const char* text, TextMask* mask)
{
	// FreeType gives these metrics in 64ths of a pixel; the shift makes whole pixels.
	int32 ascent = (int32)(face->size->metrics.ascender >> 6);
	int32 height = (int32)(face->size->metrics.height >> 6);
	int32 pen = 0;
	const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
	int32 width = 0;
	// Two passes: the first measures, the second draws into a mask of the
	// measured width.
	for (int pass = 0; pass < (mask != nullptr ? 2 : 1); pass++) {
		if (pass == 1) {
			mask->width = std::max<int32>(width, 1);
			mask->height = std::max<int32>(height, 1);
			mask->baseline = ascent;
			mask->coverage.assign((size_t)mask->width * mask->height, 0);
		}
		pen = 0;
		s = reinterpret_cast<const unsigned char*>(text);
		while (*s != '\0') {
			uint32 c = next_code_point(s);
			if (FT_Load_Char(face, c, pass == 1 ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0)
				continue;
			FT_GlyphSlot glyph = face->glyph;
			if (pass == 1 && glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
				const FT_Bitmap& bitmap = glyph->bitmap;
				for (unsigned int row = 0; row < bitmap.rows; row++) {
					// bitmap_top counts upwards from the baseline: with an ascent of 12 and a
					// bitmap_top of 9, the glyph's first row lands on mask row 3.
					int32 y = ascent - glyph->bitmap_top + (int32)row;
					if (y < 0 || y >= mask->height)
						continue;
					for (unsigned int column = 0; column < bitmap.width; column++) {
						int32 x = pen + glyph->bitmap_left + (int32)column;
						if (x < 0 || x >= mask->width)
							continue;
						uint8& cell = mask->coverage[(size_t)y * mask->width + x];
						// Where glyphs overlap the stronger coverage stays, so a later glyph
						// cannot rub out the edge of an earlier one.
						cell = std::max(cell, bitmap.buffer[row * bitmap.pitch + column]);
					}
				}
			}
			pen += (int32)(glyph->advance.x >> 6);
		}
		width = pen;
	}
	return pen;
}

} // namespace

bool
TextRasterizer::Render(const char* text, TextMask* mask, int32 scale)
{
	if (text == nullptr || mask == nullptr)
		return false;
	if (scale < 1)
		scale = 1;
	{
		Font& f = font();
		std::lock_guard<std::mutex> locked(f.mutex);
		if (load_font(f) && use_scale(f, scale)) {
			lay_out(f.face, text, mask);
			return true;
		}
	}
	DisplayBackEnd* display = DisplayBackEnd::Current();
	if (display == nullptr || !display->RenderFallbackText(text, mask))
		return false;
	// The fallback is not told the scale, so its mask is enlarged afterwards.
	enlarge(mask, scale);
	return true;
}

int32
TextRasterizer::Measure(const char* text)
{
	if (text == nullptr)
		return 0;
	{
		Font& f = font();
		std::lock_guard<std::mutex> locked(f.mutex);
		if (load_font(f) && use_scale(f, 1))
			return lay_out(f.face, text, nullptr);
	}
	// The mutex is free again here, as it must be: Render() locks it, and a std::mutex cannot be
	// locked twice by one thread.
	TextMask mask;
	if (Render(text, &mask))
		return mask.width;
	// Half the pixel size for each byte: 10 bytes give 10 * 13 / 2 = 65.
	return (int32)strlen(text) * kPixelSize / 2;
}

int32
TextRasterizer::LineHeight()
{
	Font& f = font();
	std::lock_guard<std::mutex> locked(f.mutex);
	if (load_font(f) && use_scale(f, 1))
		return (int32)(f.face->size->metrics.height >> 6);
	return kPixelSize + 3;
}
