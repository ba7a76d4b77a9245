#include "t3d.h"

#include <new>
#include <stdlib.h>
#include <string.h>

#include "Message.h"
#include "span_lanes.h"
#include "span_runs.h"
#include "span_walk.h"

void
hline(char* start, int32 last, uint32 color)
{
	write_run(start, last, color);
}

T3d::T3d(BRect frame, int32 resizingMode, int32 width, int32 height, int32 pixelScale)
	: BView(frame, "Vistrel", resizingMode, B_WILL_DRAW)
	, size_x(width)
	, size_y(height)
	, pixel_scale(usable_scale(pixelScale, width, height))
{
	init_canvas();
}

T3d::T3d(BMessage* archive, int32 pixelScale)
	: BView(archive)
{
	// An archive from elsewhere may lack a field; the canvas then follows
	// the view rather than a size that was never set.
	BRect archivedBounds;
	if (archive != nullptr && archive->FindRect("bounds", &archivedBounds) == B_OK) {
		// Bounds the view's pixels could not be worked out from, or that
		// would stretch its frame beyond what a view can hold, are not
		// taken, and the archive is refused.
		float width = archivedBounds.right - archivedBounds.left;
		float height = archivedBounds.bottom - archivedBounds.top;
		BRect frame = Frame();
		if (BView::IsArchivableFrame(archivedBounds)
			&& BView::IsArchivableFrame(BRect(frame.left, frame.top, frame.left + width,
				frame.top + height)))
			ResizeTo(width, height);
		else
			instantiation_refuse("a canvas's bounds are out of range");
	}
	BRect bounds = Bounds();
	if (archive == nullptr || archive->FindInt32("size_x", &size_x) != B_OK)
		size_x = pixels_across(bounds.left, bounds.right);
	if (archive == nullptr || archive->FindInt32("size_y", &size_y) != B_OK)
		size_y = pixels_across(bounds.top, bounds.bottom);
	pixel_scale = usable_scale(pixelScale, size_x, size_y);
	init_canvas();
}

int32
T3d::usable_scale(int32 asked, int32 width, int32 height)
{
	int32 scale = asked < 1 ? 1 : asked > kMaxPixelScale ? kMaxPixelScale : asked;
	int32 side = width > height ? width : height;
	while (scale > 1 && (int64)side * scale > kMaxScaledSide)
		scale--;
	return scale;
}

int32
T3d::pixels_across(float from, float to)
{
	// Inclusive edges, as in BRect::IntegerWidth(); 0 for anything that is
	// not a usable canvas side, NaN included.
	float across = to - from + 1.5f;
	if (!(across >= 1.0f && across < (float)kMaxSize + 1.0f))
		return 0;
	return (int32)across;
}

T3d::~T3d()
{
	delete bitmap;
	free(spans);
}

void
T3d::init_canvas()
{
	// Without a bitmap or a span buffer the canvas stays blank: clear(), the
	// fillers and Draw() then do nothing.
	if (size_x >= 1 && size_x <= kMaxSize && size_y >= 1 && size_y <= kMaxSize) {
		bitmap = new (std::nothrow) BBitmap(
			BRect(0, 0, size_x * pixel_scale - 1, size_y * pixel_scale - 1), B_COLOR_8_BIT,
			false, false);
		if (bitmap != nullptr && bitmap->InitCheck() != B_OK) {
			delete bitmap;
			bitmap = nullptr;
		}
	}
	clear();
	spans = (int32*)malloc(kSpanEntries * sizeof(int32));
	if (bitmap != nullptr && spans != nullptr)
		span_canvas = SpanCanvas{(char*)bitmap->Bits(), bitmap->BytesPerRow(),
			(int32)bitmap->BitsLength(), size_x * pixel_scale, size_y * pixel_scale, spans,
			kSpanEntries, processor_has_lanes()};
}

void
T3d::Draw(BRect updateRect)
{
	(void)updateRect;
	if (bitmap != nullptr)
		DrawCanvas(bitmap);
}

void
T3d::DrawCanvas(const BBitmap* picture)
{
	// A bitmap at the canvas's pixel scale covers the canvas's units pixel
	// for pixel on a screen of that scale.
	if (pixel_scale == 1)
		DrawBitmap(picture, BPoint(0, 0));
	else
		DrawBitmap(picture, BRect(0, 0, size_x - 1, size_y - 1));
}

void
T3d::Draw()
{
	Draw(BRect(0, 0, 0, 0));
}

void
T3d::clear()
{
	if (bitmap != nullptr)
		memset(bitmap->Bits(), 0, (size_t)bitmap->BitsLength());
}

void
T3d::fill_triangle(BPoint p1, BPoint p2, BPoint p3, uint32 color)
{
	CanvasPoint corners[3];
	if (canvas_point(p1, &corners[0]) && canvas_point(p2, &corners[1])
		&& canvas_point(p3, &corners[2]))
		fill_corners(corners, 3, color);
}

void
T3d::fill_4(BPoint p1, BPoint p2, BPoint p3, BPoint p4, uint32 color)
{
	CanvasPoint corners[4];
	if (canvas_point(p1, &corners[0]) && canvas_point(p2, &corners[1])
		&& canvas_point(p3, &corners[2]) && canvas_point(p4, &corners[3]))
		fill_corners(corners, 4, color);
}

void
T3d::fill_corners(const CanvasPoint* corners, int32 cornerCount, uint32 color)
{
	if (cornerCount == 3)
		fill_polygon<3>(corners, color);
	else if (cornerCount == 4)
		fill_polygon<4>(corners, color);
}

template<int32 kCorners>
void
T3d::fill_polygon(const CanvasPoint* corners, uint32 color)
{
	if (span_canvas.bits == nullptr)
		return;
	// Corners from outside the fillers' own conversion may lie beyond what
	// a walk takes; tested without a branch per corner.
	const uint32 reach = (uint32)kMaxCoordinate;
	uint32 beyond = 0;
	for (int32 i = 0; i < kCorners; i++)
		beyond |= (uint32)((uint32)corners[i].x + reach > 2 * reach)
			| (uint32)((uint32)corners[i].y + reach > 2 * reach);
	PolygonSetup polygon;
	if (beyond != 0 || !set_up_polygon<kCorners>(corners, color, span_canvas, &polygon))
		return;
	if (lanes_serve(polygon, span_canvas))
		fill_by_lanes<kCorners>(polygon, span_canvas);
	else
		walk_polygon(polygon, span_canvas);
}
