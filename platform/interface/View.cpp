/*
 * Keeps a tree of rectangles inside a window and draws into the parts of them that show. Each view
 * stores its frame in its parent's coordinates, and window positions are worked out on demand by
 * climbing the parent links, so moving a view carries its children along. Changes to the tree or
 * to a frame invalidate the window area they touch. A drawing call checks CanDraw(), converts its
 * coordinates to the window's and paints through a Painter clipped to the view's visible region.
 * Positions are in units, which the window's scale turns into pixels.
 */
#include "View.h"

#include "Bitmap.h"
#include "Message.h"
#include "ViewData.h"
#include "Window.h"
#include "WindowData.h"
#include "DisplayBackEnd.h"
#include "DisplayScale.h"
#include "LooperData.h"
#include "Painter.h"
#include "TextRasterizer.h"

#include <algorithm>
#include <cmath>

namespace {

// The view colour that asks for no fill at all before Draw().
constexpr rgb_color kTransparent = B_TRANSPARENT_COLOR;

// Red goes into the lowest byte and alpha into the highest: {1, 2, 3, 255} becomes 0xff030201. The
// components are widened to uint32 first, because an alpha of 128 or more shifted by 24 would not
// fit a signed int.
int32
color_word(rgb_color c)
{
	return (int32)((uint32)c.red | (uint32)c.green << 8 | (uint32)c.blue << 16
		| (uint32)c.alpha << 24);
}

rgb_color
color_from_word(int32 word)
{
	uint32 w = (uint32)word;
	return rgb_color{(uint8)(w & 0xff), (uint8)(w >> 8 & 0xff), (uint8)(w >> 16 & 0xff),
		(uint8)(w >> 24)};
}

// The painter for one drawing call of a view in a window: the window's back
// buffer, clipped to where the view may draw.
Painter
painter_for(const BView* view)
{
	// The view must be in a window, for the pointer is not tested here; the drawing methods make
	// sure with CanDraw() first. The painter is given the scale, so FillRect() and StrokeLine()
	// pass it units, while DrawBitmapScaled() and BlendMask() get coordinates already multiplied
	// into pixels.
	BWindow::WindowData* data = view->Window()->Data();
	return Painter(data->buffer, view->Data()->VisibleRegion(view), data->scale);
}

int32
scale_of(const BView* view)
{
	return view->Window()->Data()->scale;
}

// Moves and sizes a view within a parent that grew by (dx, dy), by its
// resizing mode.
void
follow_parent(BView* view, float dx, float dy)
{
	uint32 mode = view->ResizingMode();
	BRect frame = view->Frame();
	// The low four bits hold the horizontal rule and the next four the vertical one;
	// B_FOLLOW_ALL_SIDES is tested apart and stretches both ways. If the parent grows 10 wider, a
	// right-following view moves by 10, a stretching one gains 10 in width and a centred one moves
	// by 5. Other rules leave the frame alone.
	uint32 horizontal = mode == B_FOLLOW_ALL_SIDES ? (uint32)B_FOLLOW_LEFT_RIGHT : mode & 0x0f;
	uint32 vertical = mode == B_FOLLOW_ALL_SIDES ? (uint32)B_FOLLOW_TOP_BOTTOM : mode & 0xf0;
	switch (horizontal) {
		case B_FOLLOW_RIGHT:
			frame.OffsetBy(dx, 0);
			break;
		case B_FOLLOW_LEFT_RIGHT:
			frame.right += dx;
			break;
		case B_FOLLOW_H_CENTER:
			frame.OffsetBy(dx / 2, 0);
			break;
		default:
			break;
	}
	switch (vertical) {
		case B_FOLLOW_BOTTOM:
			frame.OffsetBy(0, dy);
			break;
		case B_FOLLOW_TOP_BOTTOM:
			frame.bottom += dy;
			break;
		case B_FOLLOW_V_CENTER:
			frame.OffsetBy(0, dy / 2);
			break;
		default:
			break;
	}
	// A view that stays as it was is not drawn again.
	if (frame == view->Frame())
		return;
	// ResizeTo() passes the growth on to the view's own children, so a change of size runs down
	// the whole subtree.
	view->MoveTo(frame.LeftTop());
	view->ResizeTo(frame.Width(), frame.Height());
}

} // namespace

IntRect
BView::ViewData::WindowRect(const BView* view) const
{
	// ConvertToWindow() already adds this view's own left top, so the frame is moved to the
	// result, not by it. A frame of (10, 10, 29, 29) in a parent at (5, 5) of the window gives
	// (15, 15, 34, 34).
	BPoint origin = B_ORIGIN;
	view->ConvertToWindow(&origin);
	BRect rect = frame.OffsetToCopy(origin);
	return IntRect::FromRect(rect);
}

ClipRegion
BView::ViewData::VisibleRegion(const BView* view) const
{
	// The region starts as the whole view and only shrinks: each ancestor cuts off what sticks out
	// of it, and whatever lies in front is taken away.
	ClipRegion region(WindowRect(view));
	for (const BView* v = view; v->fViewData->parent != nullptr; v = v->fViewData->parent) {
		const BView* holder = v->fViewData->parent;
		region.IntersectWith(holder->fViewData->WindowRect(holder));
		const std::vector<BView*>& siblings = holder->fViewData->children;
		// Later siblings lie in front of earlier ones, and this holds at each level up the tree,
		// so an ancestor's later siblings cover the view too. The search relies on a view with a
		// parent being in that parent's list; AddChild() and RemoveChild() change both together.
		auto it = std::find(siblings.begin(), siblings.end(), v);
		for (++it; it < siblings.end(); ++it)
			region.Exclude((*it)->fViewData->WindowRect(*it));
	}
	// The children draw their own areas, so the view's painting stops at their edges.
	for (const BView* child : children)
		region.Exclude(child->fViewData->WindowRect(child));
	return region;
}

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BHandler(name)
	, fViewData(new ViewData)
{
	fViewData->frame = frame;
	fViewData->resizingMode = resizingMode;
	fViewData->flags = flags;
}

BView::BView(BMessage* archive)
	: BHandler(archive)
	, fViewData(new ViewData)
{
	if (archive == nullptr)
		return;
	BRect frame;
	if (archive->FindRect("_frame", &frame) == B_OK) {
		// Every pixel position of the view is worked out from its frame, in
		// 32-bit integers: a frame that cannot be held is not taken, and
		// the archive is refused.
		if (IsArchivableFrame(frame))
			fViewData->frame = frame;
		else
			instantiation_refuse("a view's frame is out of range");
	}
	// A field that the archive lacks leaves the default of ViewData in place.
	int32 value;
	if (archive->FindInt32("_resize_mode", &value) == B_OK)
		fViewData->resizingMode = (uint32)value;
	if (archive->FindInt32("_flags", &value) == B_OK)
		fViewData->flags = (uint32)value;
	if (archive->FindInt32("_view_color", &value) == B_OK)
		fViewData->viewColor = color_from_word(value);
	// The objects come to this constructor as their owner: views go into the tree, which deletes
	// them with their parent, and anything else is deleted at once.
	for (BArchivable* object : instantiate_children(archive)) {
		if (BView* child = dynamic_cast<BView*>(object))
			AddChild(child);
		else
			delete object;
	}
}

bool
BView::IsArchivableFrame(BRect frame)
{
	for (float edge : {frame.left, frame.top, frame.right, frame.bottom}) {
		// Written as a negated range test so that NaN, which fails every comparison, is refused as
		// well.
		if (!(edge >= -kMaxArchivedCoordinate && edge <= kMaxArchivedCoordinate))
			return false;
	}
	return true;
}

BView::~BView()
{
	// Leaving the parent first keeps its list from holding a pointer to a deleted view.
	if (fViewData->parent != nullptr)
		fViewData->parent->RemoveChild(this);
	// Children go first, each taking its own children with it.
	while (!fViewData->children.empty()) {
		BView* child = fViewData->children.back();
		// Taking the child out clears its parent link, so its destructor does not call back into
		// this view, and shortens the list, which ends the loop.
		RemoveChild(child);
		delete child;
	}
	delete fViewData;
}

BArchivable*
BView::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BView"))
		return nullptr;
	return new BView(archive);
}

status_t
BView::Archive(BMessage* into, bool deep) const
{
	status_t status = BHandler::Archive(into, deep);
	if (status == B_OK)
		status = into->AddRect("_frame", fViewData->frame);
	if (status == B_OK)
		status = into->AddInt32("_resize_mode", (int32)fViewData->resizingMode);
	if (status == B_OK)
		status = into->AddInt32("_flags", (int32)fViewData->flags);
	if (status == B_OK)
		status = into->AddInt32("_view_color", color_word(fViewData->viewColor));
	if (status == B_OK && deep) {
		// Children are stored in list order, which is also their order from back to front.
		for (const BView* child : fViewData->children) {
			BMessage childArchive;
			if (child->Archive(&childArchive, true) == B_OK)
				status = into->AddMessage("_views", &childArchive);
			if (status != B_OK)
				break;
		}
	}
	return status;
}

void
BView::Draw(BRect)
{
}

void
BView::MouseDown(BPoint)
{
}

void
BView::MouseUp(BPoint)
{
}

void
BView::MouseMoved(BPoint, uint32, const BMessage*)
{
}

void
BView::AttachedToWindow()
{
}

void
BView::DetachedFromWindow()
{
}

void
BView::FrameResized(float, float)
{
}

void
BView::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

void
BView::AddChild(BView* child, BView* before)
{
	// A view has one parent at most: it must be removed from the old one before it can be added
	// elsewhere.
	if (child == nullptr || child == this || child->fViewData->parent != nullptr)
		return;
	// The tree of a window is shared with the threads that draw into it
	// under the window's lock, even before the window runs; changes to it
	// take the lock too. A closing window refuses, and gets no new views.
	BWindow* window = Window();
	if (window != nullptr && !window->Lock())
		return;
	std::vector<BView*>& children = fViewData->children;
	// When before is null or not a child here, the search gives end() and the new view goes last,
	// in front of its siblings.
	auto at = std::find(children.begin(), children.end(), before);
	children.insert(at, child);
	child->fViewData->parent = this;
	if (window != nullptr) {
		// The parent link has to be set by now, since WindowRect() climbs it to find the area to
		// draw.
		window->Data()->AttachView(window, child);
		window->Data()->Invalidate(window, child->fViewData->WindowRect(child));
		window->Unlock();
	}
}

bool
BView::RemoveChild(BView* child)
{
	if (child == nullptr || child->fViewData->parent != this)
		return false;
	BWindow* window = Window();
	// A refused lock does not stop the removal, unlike in AddChild(); the flag only keeps Unlock()
	// paired with a Lock() that succeeded. After the call the parent no longer owns the child.
	bool locked = window != nullptr && window->Lock();
	if (window != nullptr) {
		// Worked out while the child is still linked; without its parent the position in the
		// window would be lost.
		IntRect area = child->fViewData->WindowRect(child);
		window->Data()->DetachView(window, child);
		window->Data()->Invalidate(window, area);
	}
	std::vector<BView*>& children = fViewData->children;
	children.erase(std::find(children.begin(), children.end(), child));
	child->fViewData->parent = nullptr;
	if (locked)
		window->Unlock();
	return true;
}

bool
BView::RemoveSelf()
{
	return fViewData->parent != nullptr && fViewData->parent->RemoveChild(this);
}

int32
BView::CountChildren() const
{
	return (int32)fViewData->children.size();
}

BView*
BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= CountChildren())
		return nullptr;
	return fViewData->children[index];
}

BView*
BView::Parent() const
{
	// The window's top view is kept from callers: a view directly beneath it reports no parent,
	// although the internal link is there.
	BView* parent = fViewData->parent;
	return parent != nullptr && !parent->fViewData->isTop ? parent : nullptr;
}

BWindow*
BView::Window() const
{
	// The pointer is atomic, so it can be read before the window's lock is held, as the methods
	// that go on to take or test that lock do.
	return fViewData->window.load(std::memory_order_acquire);
}

BRect
BView::Bounds() const
{
	const BRect& f = fViewData->frame;
	// The same size with its left top at (0, 0). Edges are inclusive: a frame of (10, 10, 29, 19)
	// gives (0, 0, 19, 9), which is 20 units by 10.
	return BRect(0, 0, f.right - f.left, f.bottom - f.top);
}

BRect
BView::Frame() const
{
	return fViewData->frame;
}

void
BView::MoveTo(BPoint where)
{
	BWindow* window = Window();
	// The old area is taken before the frame changes, so that what the view uncovers is drawn
	// again along with its new place.
	IntRect before = fViewData->WindowRect(this);
	fViewData->frame.OffsetTo(where);
	if (window != nullptr)
		window->Data()->Invalidate(window, before.Union(fViewData->WindowRect(this)));
}

void
BView::MoveTo(float x, float y)
{
	MoveTo(BPoint(x, y));
}

void
BView::ResizeTo(float width, float height)
{
	BRect& frame = fViewData->frame;
	// An unchanged size ends here, without redrawing and without a call of FrameResized().
	if (frame.right - frame.left == width && frame.bottom - frame.top == height)
		return;
	BWindow* window = Window();
	IntRect before = fViewData->WindowRect(this);
	// The growth must be worked out before the frame is overwritten: from a width of 99 to 119, dx
	// is 20. The children are then visited through a copy of the list, because a FrameResized()
	// hook may add or remove views during the loop.
	float dx = width - (frame.right - frame.left);
	float dy = height - (frame.bottom - frame.top);
	frame.right = frame.left + width;
	frame.bottom = frame.top + height;
	if (window != nullptr)
		window->Data()->Invalidate(window, before.Union(fViewData->WindowRect(this)));
	// The children move and grow by their resizing modes.
	for (BView* child : std::vector<BView*>(fViewData->children))
		follow_parent(child, dx, dy);
	// Called last, so the hook finds the children already in their new places.
	if ((fViewData->flags & B_FRAME_EVENTS) != 0)
		FrameResized(width, height);
}

uint32
BView::ResizingMode() const
{
	return fViewData->resizingMode;
}

uint32
BView::Flags() const
{
	return fViewData->flags;
}

void
BView::ConvertToWindow(BPoint* point) const
{
	// Adds up the left tops from this view to just below the top view, whose own frame does not
	// count. For a view at (10, 10) in a parent at (5, 5), the point (1, 1) becomes (16, 16).
	// Outside a window the climb ends at the root of the tree.
	for (const BView* v = this; v != nullptr && !v->fViewData->isTop; v = v->fViewData->parent)
		*point += v->fViewData->frame.LeftTop();
}

void
BView::ConvertToScreen(BPoint* point) const
{
	ConvertToWindow(point);
	BWindow* window = Window();
	if (window != nullptr)
		*point = window->ConvertToScreen(*point);
}

BPoint
BView::ConvertToScreen(BPoint point) const
{
	ConvertToScreen(&point);
	return point;
}

void
BView::ConvertFromScreen(BPoint* point) const
{
	BWindow* window = Window();
	if (window != nullptr)
		*point = window->ConvertFromScreen(*point);
	// The view's own origin in window coordinates is subtracted, which undoes ConvertToWindow().
	BPoint origin = B_ORIGIN;
	ConvertToWindow(&origin);
	*point -= origin;
}

BPoint
BView::ConvertFromScreen(BPoint point) const
{
	ConvertFromScreen(&point);
	return point;
}

void
BView::ConvertToParent(BPoint* point) const
{
	*point += fViewData->frame.LeftTop();
}

void
BView::ConvertFromParent(BPoint* point) const
{
	*point -= fViewData->frame.LeftTop();
}

void
BView::GetMouse(BPoint* location, uint32* buttons, bool checkQueue)
{
	BPoint where = B_ORIGIN;
	uint32 held = 0;
	BWindow* window = Window();
	DisplayBackEnd* display = DisplayBackEnd::Current();
	bool fromQueue = false;
	// The first queued press or release is taken out of the queue and deleted here, so the window
	// does not handle it later. Its position is that of the event, not where the pointer is now.
	if (checkQueue && window != nullptr) {
		// A click that is still queued comes first: the pointer may have
		// been let go already, but the window has not seen it happen.
		BMessage* pending = window->LooperData()->queue.TakeFirst([](const BMessage& m) {
			return m.what == B_MOUSE_DOWN || m.what == B_MOUSE_UP;
		});
		if (pending != nullptr) {
			int32 value = 0;
			pending->FindInt32("buttons", &value);
			held = (uint32)value;
			pending->FindPoint("screen_where", &where);
			fromQueue = true;
			delete pending;
		}
	}
	// The display reports pixels, which are turned into units; the position from a queued message
	// is used as it is. With neither source, the point is the screen's origin and no button is
	// held.
	if (!fromQueue && display != nullptr) {
		display->GetPointer(&where, &held);
		where = DisplayScale::FromPixels(where, display->Scale());
	}
	ConvertFromScreen(&where);
	if (location != nullptr)
		*location = where;
	if (buttons != nullptr)
		*buttons = held;
}

void
BView::SetViewColor(rgb_color color)
{
	// Setting the same colour again costs no redraw. The low and high colours, by contrast, never
	// invalidate: they are only stored.
	if (fViewData->viewColor == color)
		return;
	fViewData->viewColor = color;
	Invalidate();
}

void
BView::SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	SetViewColor(rgb_color{r, g, b, a});
}

rgb_color
BView::ViewColor() const
{
	return fViewData->viewColor;
}

void
BView::SetLowColor(rgb_color color)
{
	fViewData->lowColor = color;
}

void
BView::SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	SetLowColor(rgb_color{r, g, b, a});
}

rgb_color
BView::LowColor() const
{
	return fViewData->lowColor;
}

void
BView::SetHighColor(rgb_color color)
{
	fViewData->highColor = color;
}

void
BView::SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	SetHighColor(rgb_color{r, g, b, a});
}

rgb_color
BView::HighColor() const
{
	return fViewData->highColor;
}

bool
BView::CanDraw() const
{
	BWindow* window = Window();
	// Each drawing method tests this before it makes a painter, which needs both the window and
	// its buffer.
	return window != nullptr && window->IsLocked();
}

void
BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	if (bitmap == nullptr || bitmap->Bits() == nullptr || !CanDraw())
		return;
	BPoint origin = where;
	ConvertToWindow(&origin);
	Painter painter = painter_for(this);
	int32 scale = scale_of(this);
	if (scale == 1) {
		// Adding a half and taking the floor rounds to the nearest whole number on both sides of
		// zero: 2.5 gives 3 and -1.2 gives -1, where a bare cast would cut towards zero.
		painter.DrawBitmap(*bitmap, (int32)std::floor(origin.x + 0.5f),
			(int32)std::floor(origin.y + 0.5f));
		return;
	}
	// A pixel of the bitmap for each unit of the view.
	BRect bounds = bitmap->Bounds();
	// Rounded in units before scaling, so the bitmap starts on a whole unit at any scale.
	int32 left = DisplayScale::Pixel(std::floor(origin.x + 0.5f), scale);
	int32 top = DisplayScale::Pixel(std::floor(origin.y + 0.5f), scale);
	painter.DrawBitmapScaled(*bitmap, IntRect{left, top,
		left + bounds.IntegerWidth() * scale - 1, top + bounds.IntegerHeight() * scale - 1});
}

void
BView::DrawBitmap(const BBitmap* bitmap, BRect target)
{
	if (bitmap == nullptr || bitmap->Bits() == nullptr || !CanDraw())
		return;
	BPoint origin = B_ORIGIN;
	ConvertToWindow(&origin);
	IntRect units = IntRect::FromRect(target.OffsetByCopy(origin.x, origin.y));
	if (!units.IsValid())
		return;
	int32 scale = scale_of(this);
	Painter painter = painter_for(this);
	// Edges are inclusive, so the right edge is the last pixel of its unit: units 3 to 4 at scale
	// 2 become pixels 6 to 9.
	painter.DrawBitmapScaled(*bitmap, IntRect{units.left * scale, units.top * scale,
		(units.right + 1) * scale - 1, (units.bottom + 1) * scale - 1});
}

void
BView::FillRect(BRect rect)
{
	if (!CanDraw())
		return;
	BPoint origin = B_ORIGIN;
	ConvertToWindow(&origin);
	IntRect target = IntRect::FromRect(rect.OffsetByCopy(origin.x, origin.y));
	Painter painter = painter_for(this);
	painter.FillRect(target, fViewData->highColor);
}

void
BView::StrokeRect(BRect rect)
{
	StrokeLine(rect.LeftTop(), rect.RightTop());
	StrokeLine(rect.RightTop(), rect.RightBottom());
	StrokeLine(rect.RightBottom(), rect.LeftBottom());
	StrokeLine(rect.LeftBottom(), rect.LeftTop());
}

void
BView::StrokeLine(BPoint from, BPoint to)
{
	if (!CanDraw())
		return;
	BPoint origin = B_ORIGIN;
	ConvertToWindow(&origin);
	Painter painter = painter_for(this);
	painter.StrokeLine((int32)std::floor(from.x + origin.x + 0.5f),
		(int32)std::floor(from.y + origin.y + 0.5f), (int32)std::floor(to.x + origin.x + 0.5f),
		(int32)std::floor(to.y + origin.y + 0.5f), fViewData->highColor);
}

void
BView::Invalidate()
{
	Invalidate(Bounds());
}

void
BView::Invalidate(BRect rect)
{
	BWindow* window = Window();
	if (window == nullptr)
		return;
	BPoint origin = B_ORIGIN;
	// The rectangle comes in the view's coordinates, while the window keeps its invalid area in
	// its own.
	ConvertToWindow(&origin);
	window->Data()->Invalidate(window, IntRect::FromRect(rect.OffsetByCopy(origin.x, origin.y)));
}

void
BView::Flush() const
{
	BWindow* window = Window();
	if (window != nullptr && window->IsLocked())
		window->Data()->Flush();
}

void
BView::Sync() const
{
	BWindow* window = Window();
	if (window != nullptr && window->IsLocked()) {
		// The drawn contents go out first, so that the surface's Sync() comes after them.
		window->Data()->Flush();
		if (window->Data()->surface != nullptr)
			window->Data()->surface->Sync();
	}
}

void
BView::FillViewColor(const IntRect& area)
{
	// The area is already in window units, unlike the rectangles of FillRect(), so it is not
	// converted. The painter's clip keeps the fill off the children.
	if (fViewData->viewColor == kTransparent || !CanDraw())
		return;
	Painter painter = painter_for(this);
	painter.FillRect(area, fViewData->viewColor);
}

void
BView::DrawString(const char* text, BPoint baseline)
{
	if (text == nullptr || !CanDraw())
		return;
	// The text at the display's scale, its glyphs drawn at that size.
	int32 scale = scale_of(this);
	TextMask mask;
	if (!TextRasterizer::Render(text, &mask, scale))
		return;
	BPoint origin = baseline;
	ConvertToWindow(&origin);
	int32 left = (int32)std::floor(origin.x + 0.5f) * scale;
	// The mask was rendered at the scale, so its baseline is in pixels and is subtracted after the
	// multiplication: a baseline at unit 20, scale 2 and a mask baseline of 24 give a top of 40 -
	// 24 = 16.
	int32 top = (int32)std::floor(origin.y + 0.5f) * scale - mask.baseline;
	Painter painter = painter_for(this);
	painter.BlendMask(mask, left, top, fViewData->highColor);
}

float
BView::StringWidth(const char* text) const
{
	// Measured at scale 1, so the width is in units and needs no window.
	return (float)TextRasterizer::Measure(text);
}
