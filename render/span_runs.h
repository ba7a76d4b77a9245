// The span writers: a run of one palette index written into a row of the
// canvas's bitmap. The colour arrives as the index in every byte of a word,
// so that any store of it, of any width and alignment, writes only that
// index: stores that overlap write the same pixels again.
#ifndef VISTREL_SPAN_RUNS_H
#define VISTREL_SPAN_RUNS_H

#include <string.h>

#include "SupportDefs.h"

// Sixteen pixels at a time: a block holds the palette index in every byte.
typedef uint8 Block16 __attribute__((vector_size(16)));

inline Block16
load_block16(const char* p)
{
	Block16 block;
	memcpy(&block, p, sizeof(block));
	return block;
}

inline void
store_block16(char* p, Block16 block)
{
	memcpy(p, &block, sizeof(block));
}

inline Block16
color_block16(uint32 color)
{
	const uint32 words[4] = {color, color, color, color};
	Block16 block;
	memcpy(&block, words, sizeof(block));
	return block;
}

// The first and the last sizeof(Word) pixels of a run at least one and at
// most two words long.
template<typename Word>
inline void
store_word_pair(char* start, int32 pixels, uint32 color)
{
	Word word = (Word)(color * (uint64)0x0000000100000001ull);
	memcpy(start, &word, sizeof(word));
	memcpy(start + pixels - sizeof(word), &word, sizeof(word));
}

// Writes last + 1 pixels from start on, nothing when last is negative. Every
// store lies inside the run: runs of 16 pixels or more as blocks, the last
// one ending at the run's end, shorter ones as two overlapping words.
inline void
write_run(char* start, int32 last, uint32 color)
{
	if (last < 0)
		return;
	const int32 pixels = last + 1;
	if (pixels >= 16) {
		const Block16 block = color_block16(color);
		char* lastBlock = start + pixels - 16;
		for (char* p = start; p < lastBlock; p += 16)
			store_block16(p, block);
		store_block16(lastBlock, block);
	} else if (pixels >= 8) {
		store_word_pair<uint64>(start, pixels, color);
	} else if (pixels >= 4) {
		store_word_pair<uint32>(start, pixels, color);
	} else if (pixels >= 2) {
		store_word_pair<uint16>(start, pixels, color);
	} else {
		*start = (char)color;
	}
}

// The longest run the short-run writers take.
constexpr int32 kShortRunPixels = 32;

// kShortRunPixels 0xff bytes, then as many zeros: the bytes from
// kShortRunPixels - n on mask the first n bytes of a block of up to
// kShortRunPixels bytes, n from 0 to kShortRunPixels.
// clang-format off
alignas(32) constexpr uint8 kLeadingBytes[2 * kShortRunPixels] = {
	0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
	0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
};
// clang-format on

// A run of 1 to kShortRunPixels pixels, without a branch on its length, where
// the bitmap has 16 bytes from start on. The first block is read and written
// back with the run's pixels merged in, so that a run shorter than a block
// leaves the bytes after it as they were; from 16 pixels on the merged block
// is all index, and a second block ending at the run's end covers the rest.
// A short run's second store lands on its first block and writes it again.
inline void
write_short_run(char* start, int32 pixels, Block16 color)
{
	const Block16 mask = load_block16((const char*)kLeadingBytes + kShortRunPixels - pixels);
	const Block16 old = load_block16(start);
	const Block16 merged = old ^ ((old ^ color) & mask);
	const int32 tail = pixels > 16 ? pixels - 16 : 0;
	store_block16(start, merged);
	store_block16(start + tail, merged);
}

#endif
