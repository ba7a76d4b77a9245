#include "Window.h"

#include "Application.h"
#include "LooperData.h"
#include "Message.h"
#include "MouseButtons.h"
#include "View.h"
#include "ViewData.h"
#include "WindowData.h"
#include "DisplayBackEnd.h"
#include "DisplayScale.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

namespace {

// The window's own background, where no view covers it.
constexpr rgb_color kBackground = {216, 216, 216, 255};

// Release hook of the looper's lock. The constructor registers it with the WindowData as its
// argument, and the destructor takes it away before that data is deleted.
void
flush_on_release(void* data)
{
	static_cast<BWindow::WindowData*>(data)->Flush();
}

// Draws a view and then its children, so that children end up above their parent and later
// siblings above earlier ones. The area is in window coordinates; a view with no part in it ends
// the walk for its whole branch.
void
draw_tree(BView* view, const IntRect& area)
{
	BView::ViewData* data = view->Data();
	IntRect rect = data->WindowRect(view).Intersect(area);
	if (!rect.IsValid())
		return;
	view->FillViewColor(rect);
	// The top view only gets its colour filled in; it has no drawing of its own.
	if ((data->flags & B_WILL_DRAW) != 0 && !data->isTop) {
		BPoint origin = B_ORIGIN;
		view->ConvertToWindow(&origin);
		// Draw() expects the view's own coordinates. With the view's origin at (10, 20), the
		// window area (15, 25, 40, 60) is passed on as (5, 5, 30, 40).
		view->Draw(BRect(rect.left - origin.x, rect.top - origin.y, rect.right - origin.x,
			rect.bottom - origin.y));
	}
	for (size_t i = 0; i < data->children.size(); i++)
		draw_tree(data->children[i], area);
}

// The deepest view under a point in window coordinates; later children lie
// above earlier ones.
BView*
view_at(BView* view, BPoint where)
{
	IntRect rect = view->Data()->WindowRect(view);
	if (where.x < rect.left || where.x > rect.right || where.y < rect.top || where.y > rect.bottom)
		return nullptr;
	const std::vector<BView*>& children = view->Data()->children;
	// The search runs backwards because the last child is drawn on top and must be hit first. When
	// no child contains the point, the view itself is the answer.
	for (auto it = children.rbegin(); it != children.rend(); ++it) {
		if (BView* hit = view_at(*it, where))
			return hit;
	}
	return view;
}

} // namespace

namespace {

int32
display_scale()
{
	DisplayBackEnd* display = DisplayBackEnd::Current();
	return display != nullptr ? display->Scale() : 1;
}

} // namespace

BWindow::WindowData::WindowData(BWindow* window, BRect frame, uint32 backgroundColor)
	: owner(window)
	, scale(display_scale())
	, background(backgroundColor)
	, buffer(frame.IntegerWidth() * scale, frame.IntegerHeight() * scale, backgroundColor)
	, fFrame(frame)
{
}

BWindow::WindowData::~WindowData()
{
	// The title comes from strdup(), so it is given back with free() and not with delete.
	free(title);
}

BRect
BWindow::WindowData::ContentFrame() const
{
	std::lock_guard<std::mutex> locked(fFrameMutex);
	return fFrame;
}

BRect
BWindow::WindowData::Frame() const
{
	return DisplayScale::ToPixels(ContentFrame(), scale);
}

int32
BWindow::WindowData::Scale() const
{
	return scale;
}

void
BWindow::WindowData::SetFrame(BRect frame)
{
	std::lock_guard<std::mutex> locked(fFrameMutex);
	fFrame = frame;
}

void
BWindow::WindowData::Invalidate(BWindow* window, const IntRect& rect)
{
	BRect frame = ContentFrame();
	IntRect area = rect.Intersect(IntRect{0, 0, frame.IntegerWidth() - 1,
		frame.IntegerHeight() - 1});
	if (!area.IsValid())
		return;
	pendingUpdate = pendingUpdate.Union(area);
	if (!updatePosted && everShown) {
		updatePosted = true;
		window->PostMessage(kWindowUpdate);
	}
}

void
BWindow::WindowData::DrawViews(const IntRect& area)
{
	if (top != nullptr && area.IsValid())
		draw_tree(top, area);
}

// Ties a branch to the window, parent before children. The window pointer and the handler are set
// before AttachedToWindow() runs, so that the hook can already use Window().
void
BWindow::WindowData::AttachView(BWindow* window, BView* view)
{
	view->Data()->window.store(window, std::memory_order_release);
	window->AddHandler(view);
	view->AttachedToWindow();
	for (size_t i = 0; i < view->Data()->children.size(); i++)
		AttachView(window, view->Data()->children[i]);
}

// Undoes AttachView() in the opposite order, children first. The window pointer is cleared last,
// so that DetachedFromWindow() can still reach the window.
void
BWindow::WindowData::DetachView(BWindow* window, BView* view)
{
	for (size_t i = 0; i < view->Data()->children.size(); i++)
		DetachView(window, view->Data()->children[i]);
	view->DetachedFromWindow();
	window->RemoveHandler(view);
	view->Data()->window.store(nullptr, std::memory_order_release);
}

void
BWindow::WindowData::Flush()
{
	// Nothing goes out without a surface or while the window is hidden; the changes stay in the
	// buffer.
	if (surface == nullptr || hidden || !buffer.HasChanges())
		return;
	// The owed mark goes up before the holds are counted, and a hold is
	// given back before the mark is read (EnableUpdates): one of the two
	// sides always sees the other, so no flush is put off for nobody.
	flushOwed.store(true);
	if (updatesHeld.load() > 0) {
		// The limit counts from the first flush that was put off, not from the last. With a limit
		// of 30000 and a first delay at time 1000000, a release at 1029999 still waits and one at
		// 1030000 shows the picture. No timer runs here, so it takes another release to notice
		// that the time is up.
		bigtime_t now = system_time();
		if (owedSince == 0)
			owedSince = now;
		if (now - owedSince < kUpdateHoldLimit)
			return;
	}
	flushOwed.store(false);
	owedSince = 0;
	surface->Flush();
}

BWindow*
BWindow::WindowData::Window() const
{
	return owner;
}

const char*
BWindow::WindowData::Title() const
{
	return title;
}

WindowHost::Look
BWindow::WindowData::WindowLook() const
{
	Look look;
	look.modal = type == B_MODAL_WINDOW;
	look.resizable = (flags & B_NOT_RESIZABLE) == 0;
	look.zoomable = (flags & B_NOT_ZOOMABLE) == 0;
	look.closable = (flags & B_NOT_CLOSABLE) == 0;
	look.minimizable = (flags & B_NOT_MINIMIZABLE) == 0;
	return look;
}

DisplayWindow*
BWindow::WindowData::TransientFor() const
{
	return transientFor != nullptr ? transientFor->Data()->surface : nullptr;
}

uint32
BWindow::WindowData::Background() const
{
	return background;
}

void
BWindow::WindowData::MovedTo(BPoint leftTop)
{
	std::lock_guard<std::mutex> locked(fFrameMutex);
	fFrame.OffsetTo(DisplayScale::FromPixels(leftTop, scale));
}

void
BWindow::WindowData::SetActive(bool isActive)
{
	active = isActive;
}

bool
BWindow::WindowData::IsActive() const
{
	return active;
}

bool
BWindow::WindowData::AcceptsDrops() const
{
	return acceptsDrops;
}

void
BWindow::WindowData::PostEvent(BMessage* event)
{
	MessageQueue& queue = owner->LooperData()->queue;
	// Pointer moves may be merged while they wait in the queue. The test accepts only another move
	// as the partner, so a button press or release is never merged away.
	if (event->what == B_MOUSE_MOVED) {
		queue.PushCoalesced(event, nullptr,
			[](const BMessage& last) { return last.what == B_MOUSE_MOVED; });
		return;
	}
	queue.Push(event, nullptr);
}

status_t
BWindow::WindowData::PostMessage(BMessage* message)
{
	return owner->PostMessage(message);
}

void
BWindow::WindowData::ReadChanged(const PixelReader& reader)
{
	// The reader runs while the access object is alive, and the row pointer it is given must not
	// be kept beyond the call. Without changes the reader is not called at all, whereas ReadArea()
	// calls it in any case.
	BackBuffer::Access access(buffer);
	IntRect changed = access.TakeChanged();
	if (changed.IsValid())
		reader(Pixels{access.Row(0), access.Width(), access.Height()}, changed);
}

void
BWindow::WindowData::ReadArea(const IntRect& area, const PixelReader& reader)
{
	BackBuffer::Access access(buffer);
	reader(Pixels{access.Row(0), access.Width(), access.Height()},
		area.Intersect(access.Bounds()));
}

std::vector<uint32>
BWindow::WindowData::CopyPixels(const IntRect& area, IntRect* copied)
{
	return buffer.Copy(area, copied);
}

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
	: BLooper((std::string("w>") + (title != nullptr ? title : "")).c_str(), B_DISPLAY_PRIORITY)
	, fWindowData(new WindowData(this, frame,
		  pack_rgb(kBackground.red, kBackground.green, kBackground.blue)))
{
	WindowData* data = fWindowData;
	// A null title is stored as an empty string, so the display and Title() are not handed a null
	// for it.
	data->title = strdup(title != nullptr ? title : "");
	data->type = type;
	data->flags = flags;
	data->workspace = workspace;
	// The top view covers the whole content and has the window's background as its colour, so
	// draw_tree() paints the bare parts by filling it. It is entered by hand rather than through
	// AttachView(), so its attach hook does not run.
	data->top = new BView(Bounds(), "top view", B_FOLLOW_ALL_SIDES, 0);
	data->top->Data()->isTop = true;
	data->top->Data()->viewColor = kBackground;
	data->top->Data()->window.store(this, std::memory_order_release);
	AddHandler(data->top);
	fLooperData->lock.SetReleaseHook(&flush_on_release, data);
	if (be_app != nullptr)
		be_app->AddWindow(this);
}

BWindow::~BWindow()
{
	WindowData* data = fWindowData;
	thread_id self = find_thread(nullptr);
	// Closing the lock turns away threads that wait for it. The hook goes next, so that a later
	// release cannot flush through the surface or data deleted below.
	fLooperData->lock.Close();
	fLooperData->lock.SetReleaseHook(nullptr, nullptr);
	// The server window goes first, so that the display's event thread
	// stops reporting events for this window before anything else goes.
	delete data->surface;
	data->surface = nullptr;
	// Deleting the views runs their destructors on this thread with the lock
	// held and closed: a thread of theirs that waits for the lock has been
	// refused and can be ended.
	BView* top = data->top;
	while (!top->Data()->children.empty()) {
		// Each child is detached while it is still whole, then unlinked from both sides, so that
		// the tree no longer refers to it when its destructor runs.
		BView* child = top->Data()->children.back();
		data->DetachView(this, child);
		top->Data()->children.pop_back();
		child->Data()->parent = nullptr;
		delete child;
	}
	RemoveHandler(top);
	delete top;
	data->top = nullptr;
	BApplication* app = be_app;
	if (app != nullptr) {
		// The message goes before the window leaves the list: the
		// application's loop cannot end (no windows left) before it has
		// joined this thread, so nothing of the window's thread outlives the
		// application.
		BMessage gone(kWindowGone);
		// The thread id is sent only when the window is deleted on its own thread, which must then
		// be joined. In any other case -1 says that there is none to wait for.
		gone.AddInt32("thread", self == Thread() ? Thread() : -1);
		app->PostMessage(&gone);
		app->RemoveWindow(this);
	}
	delete data;
	fWindowData = nullptr;
}

void
BWindow::Show()
{
	Lock();
	WindowData* data = fWindowData;
	bool first = !data->everShown;
	if (first) {
		data->everShown = true;
		DisplayBackEnd* display = DisplayBackEnd::Current();
		if (display != nullptr)
			data->surface = display->CreateWindow(data);
		if (data->surface != nullptr && data->acceptsDrops)
			data->surface->SetAcceptsDrops(true);
	}
	if (data->hidden) {
		data->hidden = false;
		// The display reports the activation that showing brings. The
		// first time, the window appears once its views have drawn, so
		// that its first picture is theirs and not its bare background.
		if (data->surface == nullptr)
			data->active = true;
		else if (first)
			data->showOnFirstDraw = true;
		else
			data->surface->Show();
	}
	if (first) {
		// The update message is queued before Run() starts the loop, so drawing is waiting for the
		// new thread as soon as this call gives up the lock.
		data->Invalidate(this,
			IntRect{0, 0, Frame().IntegerWidth() - 1, Frame().IntegerHeight() - 1});
		Run();
	}
	Unlock();
}

void
BWindow::Hide()
{
	Lock();
	if (!fWindowData->hidden) {
		fWindowData->hidden = true;
		fWindowData->active = false;
		// Without this, an update still in the queue would show the window again after it was
		// hidden.
		fWindowData->showOnFirstDraw = false;
		if (fWindowData->surface != nullptr)
			fWindowData->surface->Hide();
	}
	Unlock();
}

bool
BWindow::IsHidden() const
{
	return fWindowData->hidden;
}

void
BWindow::Quit()
{
	// True on the window's own thread, or when its loop was never started. Other threads leave the
	// surface alone and go straight to BLooper::Quit().
	if (Thread() == find_thread(nullptr) || Thread() < 0) {
		// Disappear at once; the views and the window go when the message
		// being handled is done.
		if (fWindowData->surface != nullptr && !fWindowData->hidden)
			fWindowData->surface->Hide();
		fWindowData->hidden = true;
	}
	BLooper::Quit();
}

bool
BWindow::QuitRequested()
{
	if ((fWindowData->flags & B_QUIT_ON_WINDOW_CLOSE) != 0 && be_app != nullptr)
		be_app->PostMessage(B_QUIT_REQUESTED);
	return true;
}

void
BWindow::DisableUpdates()
{
	fWindowData->updatesHeld.fetch_add(1);
}

void
BWindow::EnableUpdates()
{
	WindowData* data = fWindowData;
	// fetch_sub() returns the count before the subtraction, so 1 marks the last hold. With two
	// holds out, the first call gets 2 and returns, and the second gets 1 and goes on if a flush
	// is owed.
	if (data->updatesHeld.fetch_sub(1) != 1 || !data->flushOwed.load())
		return;
	// Giving up the lock shows what waited; a caller that holds the lock
	// already shows it when it gives it up itself.
	if (Lock())
		Unlock();
}

// The window's children are those of its top view, which itself is not counted or returned by the
// methods below.
void
BWindow::AddChild(BView* child, BView* before)
{
	fWindowData->top->AddChild(child, before);
}

bool
BWindow::RemoveChild(BView* child)
{
	return fWindowData->top->RemoveChild(child);
}

int32
BWindow::CountChildren() const
{
	return fWindowData->top->CountChildren();
}

BView*
BWindow::ChildAt(int32 index) const
{
	return fWindowData->top->ChildAt(index);
}

namespace {

// Searches depth first, the view before its children, so the first match in that order wins when
// names are repeated. Views without a name are passed over, but their children are still searched.
BView*
find_view(BView* view, const char* name)
{
	if (view->Name() != nullptr && strcmp(view->Name(), name) == 0)
		return view;
	for (int32 i = 0; i < view->CountChildren(); i++) {
		if (BView* found = find_view(view->ChildAt(i), name))
			return found;
	}
	return nullptr;
}

} // namespace

BView*
BWindow::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	// Starting at the children keeps the internal top view from being found by its name.
	for (int32 i = 0; i < CountChildren(); i++) {
		if (BView* found = find_view(ChildAt(i), name))
			return found;
	}
	return nullptr;
}

BRect
BWindow::Frame() const
{
	return fWindowData->ContentFrame();
}

BRect
BWindow::Bounds() const
{
	BRect frame = Frame();
	return BRect(0, 0, frame.Width(), frame.Height());
}

void
BWindow::MoveTo(BPoint where)
{
	BRect frame = Frame();
	frame.OffsetTo(where);
	fWindowData->SetFrame(frame);
	if (fWindowData->surface != nullptr)
		fWindowData->surface->MoveTo(DisplayScale::Pixel(frame.left, fWindowData->scale),
			DisplayScale::Pixel(frame.top, fWindowData->scale));
}

void
BWindow::MoveTo(float x, float y)
{
	MoveTo(BPoint(x, y));
}

void
BWindow::MoveBy(float dx, float dy)
{
	BRect frame = Frame();
	MoveTo(frame.left + dx, frame.top + dy);
}

bool
BWindow::WindowData::ApplySize(BWindow* window, float width, float height)
{
	BRect frame = ContentFrame();
	if (width == frame.Width() && height == frame.Height())
		return false;
	frame.right = frame.left + width;
	frame.bottom = frame.top + height;
	SetFrame(frame);
	{
		BackBuffer::Access access(buffer);
		access.Resize(frame.IntegerWidth() * scale, frame.IntegerHeight() * scale,
			pack_rgb(kBackground.red, kBackground.green, kBackground.blue));
	}
	// The top view takes the window's bounds, and its children follow it by
	// their resizing modes.
	top->ResizeTo(width, height);
	Invalidate(window, IntRect{0, 0, frame.IntegerWidth() - 1, frame.IntegerHeight() - 1});
	window->FrameResized(width, height);
	return true;
}

void
BWindow::WindowData::Resized(int32 width, int32 height)
{
	BMessage resized(kWindowResized);
	resized.AddInt32("width", width);
	resized.AddInt32("height", height);
	owner->PostMessage(&resized);
}

void
BWindow::ResizeTo(float width, float height)
{
	WindowData* data = fWindowData;
	if (!data->ApplySize(this, width, height))
		return;
	BRect frame = Frame();
	if (data->surface != nullptr)
		data->surface->ResizeTo(frame.IntegerWidth() * data->scale,
			frame.IntegerHeight() * data->scale);
}

void
BWindow::FrameResized(float, float)
{
}

// The string belongs to the window and is freed by the next SetTitle(), so a caller that needs it
// for longer must copy it.
const char*
BWindow::Title() const
{
	return fWindowData->title;
}

void
BWindow::SetTitle(const char* title)
{
	free(fWindowData->title);
	fWindowData->title = strdup(title != nullptr ? title : "");
	if (fWindowData->surface != nullptr)
		fWindowData->surface->SetTitle(fWindowData->title);
}

uint32
BWindow::Flags() const
{
	return fWindowData->flags;
}

window_type
BWindow::Type() const
{
	return fWindowData->type;
}

void
BWindow::Activate(bool active)
{
	// Deactivating only changes the record; the surface is not asked to give up the focus.
	if (!active) {
		fWindowData->active = false;
		return;
	}
	if (fWindowData->surface != nullptr && !fWindowData->hidden)
		fWindowData->surface->Activate();
	fWindowData->active = true;
}

bool
BWindow::IsActive() const
{
	return fWindowData->active;
}

void
BWindow::SetAcceptsDrops(bool accepts)
{
	WindowData* data = fWindowData;
	// exchange() stores the new value and returns the old one in a single step, so the surface is
	// told only of a real change.
	if (data->acceptsDrops.exchange(accepts) == accepts)
		return;
	// A window not yet shown tells its server window when it makes it.
	// Delivery itself lies with the display back ends (display/DragAndDrop).
	if (data->surface != nullptr)
		data->surface->SetAcceptsDrops(accepts);
}

bool
BWindow::AcceptsDrops() const
{
	return fWindowData->acceptsDrops.load();
}

BPoint
BWindow::ConvertToScreen(BPoint point) const
{
	return point + Frame().LeftTop();
}

BPoint
BWindow::ConvertFromScreen(BPoint point) const
{
	return point - Frame().LeftTop();
}

void
BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void
BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	WindowData* data = fWindowData;
	if (message == nullptr)
		return;
	switch (message->what) {
		case kWindowUpdate: {
			data->updatePosted = false;
			IntRect area = data->pendingUpdate;
			data->pendingUpdate = IntRect();
			data->DrawViews(area);
			if (data->showOnFirstDraw) {
				data->showOnFirstDraw = false;
				if (!data->hidden && data->surface != nullptr)
					data->surface->Show();
			}
			return;
		}
		case kWindowResized: {
			// The server window has that size already; the window takes it
			// on, from then on drawing every pixel of it (in whole units: a
			// part of a unit beyond shows the background).
			int32 width = 0, height = 0;
			if (message->FindInt32("width", &width) == B_OK
				&& message->FindInt32("height", &height) == B_OK && width >= data->scale
				&& height >= data->scale)
				data->ApplySize(this, (float)(width / data->scale - 1),
					(float)(height / data->scale - 1));
			return;
		}
		case B_KEY_DOWN: {
			// The platform's shortcuts: Ctrl+W closes the window as its
			// close box would, Ctrl+Q asks the application to quit, which
			// asks every window in turn.
			int32 modifiers = 0, rawChar = 0;
			message->FindInt32("modifiers", &modifiers);
			message->FindInt32("raw_char", &rawChar);
			if ((modifiers & B_CONTROL_KEY) == 0)
				break;
			if (rawChar == 'w' && (data->flags & B_NOT_CLOSABLE) == 0) {
				PostMessage(B_QUIT_REQUESTED);
				return;
			}
			if (rawChar == 'q' && be_app != nullptr) {
				be_app->PostMessage(B_QUIT_REQUESTED);
				return;
			}
			break;
		}
		case B_MOUSE_DOWN:
		case B_MOUSE_UP:
		case B_MOUSE_MOVED: {
			if (handler != this)
				break;
			BPoint where;
			if (message->FindPoint("where", &where) != B_OK)
				return;
			if (message->what == B_MOUSE_DOWN && !data->active) {
				// A click on an inactive window brings it forward; it
				// reaches the view only when the window accepts first
				// clicks.
				Activate();
				if ((data->flags & B_WILL_ACCEPT_FIRST_CLICK) == 0)
					return;
			}
			BView* view = view_at(data->top, where);
			if (view == nullptr || view == data->top)
				return;
			BPoint origin = B_ORIGIN;
			view->ConvertToWindow(&origin);
			BPoint local = where - origin;
			if (message->what == B_MOUSE_DOWN)
				view->MouseDown(local);
			else if (message->what == B_MOUSE_UP)
				view->MouseUp(local);
			else
				view->MouseMoved(local, B_INSIDE_VIEW, nullptr);
			return;
		}
		default:
			break;
	}
	BLooper::DispatchMessage(message, handler);
}
