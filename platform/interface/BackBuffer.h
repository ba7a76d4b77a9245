// The retained content of a window: 32-bit pixels 0x00RRGGBB, one word per
// pixel, row after row. Views draw into it; the display back end copies the
// changed part to the screen, and repaints an exposed part from it without
// asking the views to draw again, through the window's host (WindowHost),
// which lends it the pixels under the buffer's mutex.
//
// Thread rules: fMutex guards the pixels, the size and the changed area;
// fHasChanges mirrors whether the changed area is empty, so that anyone may
// ask without the mutex (a window that has nothing to show skips it).
// Whoever draws (the window's thread, or another thread that holds the
// window's lock) takes it through Access for the span of one drawing
// operation, so a repaint by the display's event thread never sees half of
// one. Lock order: the window's lock, then fMutex, then the display
// connection's own lock.
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_BACK_BUFFER_H
#define VISTREL_BACK_BUFFER_H

#include "IntRect.h"

#include <atomic>
#include <mutex>
#include <vector>

class BackBuffer {
public:
	BackBuffer(int32 width, int32 height, uint32 fill);

	// Holds the buffer's mutex for as long as it lives.
	class Access {
	public:
		explicit Access(BackBuffer& buffer)
			: fBuffer(buffer)
			, fLocked(buffer.fMutex)
		{
		}
		int32 Width() const { return fBuffer.fWidth; }
		int32 Height() const { return fBuffer.fHeight; }
		uint32* Row(int32 y) { return fBuffer.fPixels.data() + (size_t)y * fBuffer.fWidth; }
		const uint32* Row(int32 y) const
		{
			return fBuffer.fPixels.data() + (size_t)y * fBuffer.fWidth;
		}
		IntRect Bounds() const { return IntRect{0, 0, fBuffer.fWidth - 1, fBuffer.fHeight - 1}; }
		void FillRect(const IntRect& rect, uint32 color);
		void MarkChanged(const IntRect& rect);
		// The changed area since the last call, clipped to the buffer.
		IntRect TakeChanged();
		// Resizing keeps the pixels that still fit and fills the rest.
		void Resize(int32 width, int32 height, uint32 fill);

	private:
		BackBuffer& fBuffer;
		std::lock_guard<std::mutex> fLocked;
	};

	// Whether anything was marked changed since the last TakeChanged(); a
	// hint without the mutex, exact under it.
	bool HasChanges() const { return fHasChanges.load(std::memory_order_acquire); }

	// A copy of a part of the buffer, clipped; for tests and screenshots.
	std::vector<uint32> Copy(const IntRect& rect, IntRect* copied);

	BackBuffer(const BackBuffer&) = delete;
	BackBuffer& operator=(const BackBuffer&) = delete;

private:
	std::mutex fMutex;
	int32 fWidth = 0;
	int32 fHeight = 0;
	std::vector<uint32> fPixels;
	IntRect fChanged;
	std::atomic<bool> fHasChanges{false};
};

// 0x00RRGGBB from the channels.
inline constexpr uint32
pack_rgb(uint8 red, uint8 green, uint8 blue)
{
	return (uint32)red << 16 | (uint32)green << 8 | blue;
}

#endif
