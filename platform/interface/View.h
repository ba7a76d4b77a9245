// A view: a rectangle of a window that draws itself and takes mouse events.
//
// Thread rules: a view belongs to its window's thread; other threads lock
// the window before they call into the view (GetMouse, ConvertToScreen,
// DrawBitmap, ...). Window() alone may be asked without the lock. Drawing
// calls made without the window's lock do nothing. Outside a window a view
// is owned by whoever made it. Views are deleted with their parent or
// window; deleting a view deletes its children first.
//
// Drawing goes into the window's retained back buffer: Draw() is called on
// the window's thread only when the view must be drawn anew (the window is
// first shown, the view is added to a shown window, Invalidate(), a resize);
// a part of the window that the window system uncovers is repainted from
// the buffer without calling Draw().
#ifndef VISTREL_VIEW_H
#define VISTREL_VIEW_H

#include "GraphicsDefs.h"
#include "Handler.h"
#include "MouseButtons.h"
#include "Rect.h"

class BBitmap;
class BWindow;
struct IntRect;

// Resizing modes.
enum {
	B_FOLLOW_NONE = 0,
	B_FOLLOW_LEFT = 0x0001,
	B_FOLLOW_RIGHT = 0x0002,
	B_FOLLOW_LEFT_RIGHT = 0x0003,
	B_FOLLOW_H_CENTER = 0x0004,
	B_FOLLOW_TOP = 0x0010,
	B_FOLLOW_BOTTOM = 0x0020,
	B_FOLLOW_TOP_BOTTOM = 0x0030,
	B_FOLLOW_V_CENTER = 0x0040,
	B_FOLLOW_ALL_SIDES = 0x1234,
	B_FOLLOW_ALL = 0x1234,
};

// View flags.
enum {
	B_WILL_DRAW = 0x20000000,
	B_PULSE_NEEDED = 0x10000000,
	B_NAVIGABLE = 0x08000000,
	B_FRAME_EVENTS = 0x04000000,
	B_FULL_UPDATE_ON_RESIZE = 0x80000000,
};

// How the pointer moved relative to a view, for MouseMoved().
enum {
	B_ENTERED_VIEW = 0,
	B_INSIDE_VIEW = 1,
	B_EXITED_VIEW = 2,
	B_OUTSIDE_VIEW = 3,
};

class VISTREL_EXPORT BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	// Restores frame, name, resizing mode, flags and view colour from the
	// archive's fields, and builds the child views archived in it. A frame
	// that is not IsArchivableFrame() is not taken, and the instantiation
	// in progress is refused.
	explicit BView(BMessage* archive);
	virtual ~BView();

	static BArchivable* Instantiate(BMessage* archive);
	// Whether every edge of an archived frame lies within
	// ±kMaxArchivedCoordinate (NaN does not): far enough for any screen,
	// and near enough that sums of the frames of 17 nested views (the
	// deepest an instantiation builds) stay within 32-bit pixel positions.
	static bool IsArchivableFrame(BRect frame);
	static constexpr float kMaxArchivedCoordinate = 16777216;
	// Writes "_frame", "_name", "_resize_mode", "_flags" and "_view_color";
	// with deep, the children's archives as "_views".
	status_t Archive(BMessage* into, bool deep = true) const override;

	virtual void Draw(BRect updateRect);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	virtual void AttachedToWindow();
	virtual void DetachedFromWindow();
	virtual void FrameResized(float width, float height);
	void MessageReceived(BMessage* message) override;

	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	bool RemoveSelf();
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* Parent() const;
	// The window the view is in, or NULL.
	BWindow* Window() const;

	BRect Bounds() const;
	BRect Frame() const;
	void MoveTo(BPoint where);
	void MoveTo(float x, float y);
	void ResizeTo(float width, float height);
	uint32 ResizingMode() const;
	uint32 Flags() const;

	void ConvertToScreen(BPoint* point) const;
	BPoint ConvertToScreen(BPoint point) const;
	void ConvertFromScreen(BPoint* point) const;
	BPoint ConvertFromScreen(BPoint point) const;
	void ConvertToParent(BPoint* point) const;
	void ConvertFromParent(BPoint* point) const;
	// The pointer, anywhere on the screen, in this view's coordinates, and
	// the buttons held. With checkQueue, a pending mouse message of the
	// window is taken into account first. The window must be locked.
	void GetMouse(BPoint* location, uint32* buttons, bool checkQueue = true);

	void SetViewColor(rgb_color color);
	void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
	rgb_color ViewColor() const;
	void SetLowColor(rgb_color color);
	void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
	rgb_color LowColor() const;
	void SetHighColor(rgb_color color);
	void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
	rgb_color HighColor() const;

	// Drawing. Done on the window's thread in Draw(), or by another thread
	// that holds the window's lock; without the lock they do nothing. Each
	// call is clipped to the view, less its children and the sibling views
	// above it. DrawBitmap shows a B_COLOR_8_BIT bitmap's pixels in the
	// screen palette's colours (BScreen::ColorForIndex); B_RGB32, B_RGBA32
	// and B_GRAY8 are drawn as they are.
	// At the display's scale N (BScreen::Scale) each pixel of the bitmap
	// shows as N × N pixels. Into a rectangle, the bitmap is stretched over
	// it: a bitmap N times the rectangle's size in units shows pixel for
	// pixel, as sharp as the screen is (the eyes' canvas).
	void DrawBitmap(const BBitmap* bitmap, BPoint where);
	void DrawBitmap(const BBitmap* bitmap, BRect target);
	void FillRect(BRect rect);
	void StrokeRect(BRect rect);
	void StrokeLine(BPoint from, BPoint to);
	// One line of UTF-8 text in the high colour, anti-aliased, with its
	// base line starting at the point.
	void DrawString(const char* text, BPoint baseline);
	float StringWidth(const char* text) const;
	void Invalidate();
	void Invalidate(BRect rect);
	void Flush() const;
	void Sync() const;

	// Platform-internal.
	struct ViewData;
	ViewData* Data() const { return fViewData; }
	void ConvertToWindow(BPoint* point) const;
	// Fills the view's visible part within the area (window coordinates)
	// with its view colour, unless that is B_TRANSPARENT_COLOR.
	void FillViewColor(const IntRect& area);

private:
	friend class BWindow;
	bool CanDraw() const;

	ViewData* fViewData;
};

#endif
