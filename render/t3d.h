// The canvas: a view that owns an 8-bit indexed bitmap of a fixed size, clears
// it, has polygons scan-converted into it and copies it into itself when it
// is asked to draw. It knows nothing of 3D.
//
// Thread rules: the canvas has no lock. clear(), the fillers and the
// no-argument Draw() run on the thread that calls them, and the span buffer
// is shared by every fill into one canvas, so one thread at a time renders
// into it (an eye view's watcher). Draw(BRect) copies into the view and needs
// the window's lock: the window's thread holds it when it repaints; any other
// thread takes it around Draw(). The canvas is owned by its window once it is
// added to one, and by its maker before.
#ifndef VISTREL_T3D_H
#define VISTREL_T3D_H

#include <math.h>

#include "Bitmap.h"
#include "View.h"
#include "polygon_setup.h"

class BMessage;

// Writes last + 1 pixels from start on, each set to the palette index held in
// every byte of color; nothing when last is negative. Every store lies inside
// the run: runs of 16 pixels or more are written as 16-byte blocks, shorter
// ones as two overlapping words.
void hline(char* start, int32 last, uint32 color);

class T3d : public BView {
public:
	// A canvas of width × height pixels, all 0, in a view named "Vistrel".
	// Sizes outside 1 to kMaxSize leave the canvas without a bitmap. With a
	// pixel scale N (the display's, BScreen::Scale) the canvas still spans
	// width × height units of the view, and its bitmap holds N times as
	// many pixels each way, which the shape renders into at that size, so
	// that the picture is as sharp as the screen; a scale above what the
	// fillers serve (kMaxPixelScale, a bitmap at most kMaxScaledSide wide
	// and high) is taken down to it.
	T3d(BRect frame, int32 resizingMode, int32 width, int32 height, int32 pixelScale = 1);
	// Restores the view from its archive, then reads the canvas size from
	// "size_x" and "size_y" and the view's size from "bounds". A missing
	// size is taken from the view's bounds; a missing "bounds" leaves the
	// view's size as the view's own fields gave it.
	explicit T3d(BMessage* archive, int32 pixelScale = 1);
	virtual ~T3d();

	// Copies the whole bitmap to the view's origin, over the canvas's
	// width × height units; the rectangle is ignored.
	void Draw(BRect updateRect) override;
	// Runs the virtual Draw(BRect) with (0, 0, 0, 0), so an override runs.
	void Draw();

	// Sets every pixel to index 0, the background.
	void clear();

	// Scan-convert one convex triangle or quadrilateral, given in canvas
	// pixels, in the palette index held in every byte of color. Corners are
	// truncated toward zero; what lies outside the canvas is clipped away.
	// A polygon taller than kMaxSpanRows rows, or with a corner that is not
	// a number or lies beyond kMaxCoordinate, is not drawn. fill_4 serves
	// canvases up to 640 pixels wide.
	void fill_triangle(BPoint p1, BPoint p2, BPoint p3, uint32 color);
	void fill_4(BPoint p1, BPoint p2, BPoint p3, BPoint p4, uint32 color);
	// The fillers for corners already truncated: three (a triangle) or four
	// (a quadrilateral), each within kMaxCoordinate.
	void fill_corners(const CanvasPoint* corners, int32 cornerCount, uint32 color);
	// A point's corner for the fillers, truncated toward zero; false when it
	// is not a number or lies beyond kMaxCoordinate, where a corner would not
	// convert to an integer or an edge walk would take unbounded time (the
	// comparisons are false for NaN as well).
	static bool canvas_point(BPoint point, CanvasPoint* corner)
	{
		if (!(fabsf(point.x) <= kMaxCoordinate && fabsf(point.y) <= kMaxCoordinate))
			return false;
		*corner = CanvasPoint{(int32)point.x, (int32)point.y};
		return true;
	}

	// The canvas's bitmap, or NULL when it could not be made.
	BBitmap* Bitmap() const { return bitmap; }
	int32 SizeX() const { return size_x; }
	int32 SizeY() const { return size_y; }
	// The bitmap's pixels for each unit of the canvas, each way.
	int32 PixelScale() const { return pixel_scale; }

	static constexpr int32 kMaxSize = 4096;
	static constexpr int32 kMaxPixelScale = 6;
	static constexpr int32 kMaxScaledSide = 640;
	static constexpr int32 kSpanEntries = 1024;
	static constexpr int32 kMaxSpanRows = kSpanEntries / 2;
	static constexpr float kMaxCoordinate = 16777216.0f;

	T3d(const T3d&) = delete;
	T3d& operator=(const T3d&) = delete;

protected:
	// Draws a picture of the canvas's bitmap's size (the canvas's own, or a
	// copy of it) over the canvas's width × height units at the view's
	// origin.
	void DrawCanvas(const BBitmap* picture);

	BBitmap* bitmap = nullptr;
	int32* spans = nullptr;
	int32 size_x = 0;
	int32 size_y = 0;
	int32 pixel_scale = 1;

private:
	// The scale asked for, within what the fillers serve for the size.
	static int32 usable_scale(int32 asked, int32 width, int32 height);
	static int32 pixels_across(float from, float to);
	void init_canvas();
	template<int32 kCorners>
	void fill_polygon(const CanvasPoint* corners, uint32 color);

	// The bitmap's rows and the span buffer as the fillers take them, made
	// with the bitmap.
	SpanCanvas span_canvas = {};
};

#endif
