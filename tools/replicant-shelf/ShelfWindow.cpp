/*
 * Turns dropped or stored archives into live child views and keeps the list, the eye count and the
 * store in step. Restored and dropped archives both pass through Build, which yields a view, a
 * request for a placeholder, or a reported failure; Place then puts the view on the shelf and the
 * list records it. A press on a handle is remembered in DispatchMessage, so that AcceptDrop can
 * tell a move within the shelf from a new replicant. Store failures are reported but do not undo
 * what the window shows.
 */
#include "ShelfWindow.h"

#include "Application.h"
#include "Archivable.h"
#include "Dragger.h"
#include "Message.h"
#include "ShelfPlaceholder.h"
#include "ShelfStore.h"
#include "ShelfView.h"
#include "TSavedFrame.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>

namespace {

// Closing the window also ends the application, which lets app.Run() in main return. The first
// click on an inactive window is delivered too, so a handle can be dragged at once.
constexpr uint32 kShelfFlags = B_QUIT_ON_WINDOW_CLOSE | B_WILL_ACCEPT_FIRST_CLICK;

// The dragger of a replicant under a screen point, if any.
bool
is_on_dragger(BView* replicant, BPoint screenWhere)
{
	for (int32 i = 0; i < replicant->CountChildren(); i++) {
		BDragger* dragger = dynamic_cast<BDragger*>(replicant->ChildAt(i));
		// Only a direct child that drags this very replicant counts; a dragger aimed at another
		// view is passed over.
		if (dragger == nullptr || dragger->Target() != replicant)
			continue;
		BRect bounds = dragger->Bounds();
		BPoint local = dragger->ConvertFromScreen(screenWhere);
		if (bounds.Contains(local))
			return true;
	}
	return false;
}

// A name from the store as a line may show it: a name that the shelf did not
// write may hold any bytes, and none of them reaches the terminal raw.
std::string
printable(const std::string& name)
{
	std::string shown;
	for (unsigned char c : name) {
		// Quote and backslash are escaped as well, since Restore prints the name between quotes: a
		// newline shows as \x0a and a backslash as \x5c, so an escape cannot be confused with
		// literal text.
		if (c < 0x20 || c >= 0x7f || c == '\\' || c == '"') {
			char hex[5];
			snprintf(hex, sizeof(hex), "\\x%02x", c);
			shown += hex;
		} else {
			shown += (char)c;
		}
	}
	return shown;
}

} // namespace

ShelfWindow::ShelfWindow(BRect frame, ShelfStore* store)
	: BWindow(frame, kTitle, B_TITLED_WINDOW, kShelfFlags)
	, fStore(store)
{
	// The order matters: the shelf's view takes its size from the restored bounds, and Restore
	// needs that view to hold the replicants.
	RestoreFrame();
	fShelf = new ShelfView(Bounds());
	AddChild(fShelf);
	SetAcceptsDrops(true);
	Restore();
}

bool
ShelfWindow::IsSaneFrame(BRect frame)
{
	// Infinities and NaN are refused first, and an inverted frame fails on its negative width or
	// height. Limiting both the origin and the sides bounds the right and bottom edges too.
	return std::isfinite(frame.left) && std::isfinite(frame.top) && std::isfinite(frame.right)
		&& std::isfinite(frame.bottom) && frame.Width() >= 0 && frame.Height() >= 0
		&& frame.Width() <= kMaxSide && frame.Height() <= kMaxSide && fabsf(frame.left) <= 1e6f
		&& fabsf(frame.top) <= 1e6f;
}

bool
ShelfWindow::IsPlaceholder(int32 index) const
{
	// A non-empty archive is the mark of a placeholder; started replicants are listed with an
	// empty one and archived afresh from their view when kept.
	return index >= 0 && index < CountReplicants() && !fReplicants[index].archive.empty();
}

int32
ShelfWindow::CountReplicants() const
{
	return (int32)fReplicants.size();
}

BView*
ShelfWindow::ReplicantAt(int32 index) const
{
	if (index < 0 || index >= CountReplicants())
		return nullptr;
	return fReplicants[index].view;
}

std::string
ShelfWindow::EntryOf(const BView* view) const
{
	for (const Replicant& replicant : fReplicants) {
		if (replicant.view == view)
			return replicant.entry;
	}
	return "";
}

void
ShelfWindow::MessageReceived(BMessage* message)
{
	// Tested before the switch, because a dropped message carries its source's own what code.
	if (message->WasDropped()) {
		AcceptDrop(message);
		return;
	}
	switch (message->what) {
		case B_TRASH_TARGET: {
			void* target = nullptr;
			// The pointer is only compared with the listed views, so one that matches none of them
			// is ignored.
			if (message->FindPointer("target", &target) == B_OK)
				Remove(target);
			return;
		}
		default:
			BWindow::MessageReceived(message);
	}
}

void
ShelfWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == B_MOUSE_DOWN) {
		// Remember which replicant's handle is pressed: if its drag ends on
		// this shelf, the replicant moves there instead of being copied.
		fPressed = nullptr;
		BPoint where;
		if (message->FindPoint("screen_where", &where) == B_OK) {
			// Started replicants are added on top of earlier ones, so searching from the newest
			// finds the upper of two that overlap.
			for (auto it = fReplicants.rbegin(); it != fReplicants.rend(); ++it) {
				if (is_on_dragger(it->view, where)) {
					fPressed = it->view;
					break;
				}
			}
		}
	}
	BWindow::DispatchMessage(message, handler);
}

void
ShelfWindow::RestoreFrame()
{
	BRect saved;
	if (fStore == nullptr || !fStore->IsOpen() || !fStore->SavedFrame(&saved))
		return;
	float width = 0, height = 0;
	if (TSavedFrame::Size(saved, kMaxSide, &width, &height))
		ResizeTo(width, height);
	// Comes after the resize, so that Frame() passes the new size to Place.
	BPoint place;
	if (TSavedFrame::Place(saved, Frame(), &place))
		MoveTo(place);
}

bool
ShelfWindow::QuitRequested()
{
	if (fStore != nullptr && fStore->IsOpen()) {
		// A failed save is reported but does not keep the window from closing.
		status_t status = fStore->SaveFrame(TSavedFrame::InPixels(Frame()));
		if (status != B_OK)
			Report(std::string("cannot keep the shelf's frame in the store: ")
				+ strerror_status(status));
	}
	return BWindow::QuitRequested();
}

void
ShelfWindow::FrameResized(float width, float height)
{
	(void)width;
	(void)height;
	// Made before the shelf's view when the saved size is restored.
	if (fShelf == nullptr)
		return;
	for (Replicant& replicant : fReplicants) {
		BPoint inside = Clamped(replicant.view, replicant.view->Frame().LeftTop());
		if (inside != replicant.view->Frame().LeftTop())
			replicant.view->MoveTo(inside);
	}
}

void
ShelfWindow::Restore()
{
	if (fStore == nullptr || !fStore->IsOpen())
		return;
	for (const std::string& name : fStore->UnreadableNames()) {
		Report("the store's entry \"" + printable(name)
			+ "\" has no number the shelf can read; it stays stored as it is, not shown, and "
			  "its name is never taken");
	}
	for (ShelfStore::Entry& entry : fStore->Entries()) {
		std::string what = "replicant \"" + entry.name + "\"";
		BMessage archive;
		if (archive.Unflatten(entry.archive.data(), (ssize_t)entry.archive.size()) != B_OK) {
			Report("cannot show " + what + ": its archive cannot be read; it stays stored");
			continue;
		}
		int32 eyes = 0;
		bool placeholder = false;
		BView* view = Build(&archive, what, &eyes, &placeholder);
		std::vector<char> stored;
		if (placeholder) {
			BPoint leftTop = ShelfPlaceholder::FrameOf(archive).LeftTop();
			view = Placeholder(archive, &leftTop, &stored);
			// It stays in the store as it is.
			stored = entry.archive;
		}
		if (view == nullptr)
			continue;
		Place(view, placeholder);
		fReplicants.push_back(Replicant{entry.name, view, eyes, stored});
		fEyes += eyes;
	}
}

void
ShelfWindow::AcceptDrop(BMessage* message)
{
	BPoint offset;
	BPoint dropPoint = message->DropPoint(&offset);
	// The offset is where the pointer held the dragged outline, so subtracting it gives the
	// corner: a drop at (120, 80) in the shelf, held at (100, 30), puts the view at (20, 50).
	BPoint leftTop = fShelf->ConvertFromScreen(dropPoint) - offset;

	Replicant* pressed = Find(fPressed);
	// Cleared whatever follows, so that a later drop from elsewhere is not compared with an old
	// press.
	fPressed = nullptr;
	if (pressed != nullptr) {
		// The drop of a replicant's own drag within the shelf carries that
		// replicant's archive as it is now.
		std::vector<char> dropped(message->FlattenedSize() > 0 ? (size_t)message->FlattenedSize()
															   : 0);
		// Only a byte-for-byte match with the pressed view's present archive counts as a move;
		// anything else goes on to be built as a new replicant.
		if (!dropped.empty() && message->Flatten(dropped.data(), (ssize_t)dropped.size()) == B_OK
			&& dropped == FlatArchive(pressed->view)) {
			Move(*pressed, leftTop);
			return;
		}
	}

	// Build takes a modifiable archive, so it gets a copy and Placeholder below still sees the
	// message as dropped.
	BMessage archive(*message);
	int32 eyes = 0;
	bool placeholder = false;
	BView* view = Build(&archive, "the dropped replicant", &eyes, &placeholder);
	std::vector<char> stored;
	if (placeholder) {
		view = Placeholder(*message, &leftTop, &stored);
		// An empty archive would make IsPlaceholder take this for a started replicant. The view
		// has no parent yet, so it is deleted here.
		if (stored.empty()) {
			Report("cannot keep the dropped replicant: its archive cannot be written");
			delete view;
			return;
		}
	}
	if (view == nullptr)
		return;
	// Moved before Keep, so that the archive made from the view holds its final place.
	view->MoveTo(Clamped(view, leftTop));
	Place(view, placeholder);
	fReplicants.push_back(Replicant{"", view, eyes, stored});
	fEyes += eyes;
	// Passes the list's own element, because Keep writes the new entry name into it.
	Keep(fReplicants.back());
}

void
ShelfWindow::Move(Replicant& replicant, BPoint leftTop)
{
	replicant.view->MoveTo(Clamped(replicant.view, leftTop));
	Keep(replicant);
}

void
ShelfWindow::Remove(const void* target)
{
	auto it = std::find_if(fReplicants.begin(), fReplicants.end(),
		[target](const Replicant& replicant) { return replicant.view == target; });
	if (it == fReplicants.end())
		return;
	// Copied first, since erase invalidates the iterator and the view and entry name are still
	// needed.
	Replicant gone = *it;
	fReplicants.erase(it);
	fEyes -= gone.eyes;
	// Otherwise fPressed would point to a deleted view.
	if (fPressed == gone.view)
		fPressed = nullptr;
	gone.view->RemoveSelf();
	delete gone.view;
	// An empty entry means the replicant never got a name in the store, so there is nothing to
	// remove there.
	if (!gone.entry.empty() && fStore != nullptr && fStore->IsOpen()) {
		status_t status = fStore->Remove(gone.entry);
		if (status != B_OK) {
			Report("cannot remove replicant \"" + gone.entry
				+ "\" from the store: " + strerror_status(status));
		}
	}
}

BView*
ShelfWindow::Build(BMessage* archive, const std::string& what, int32* eyes, bool* placeholder)
{
	*eyes = 0;
	*placeholder = false;
	instantiation_budget budget;
	// With 1020 eyes running, 4 are left; an archive that needs 5 ends in B_NO_MORE_THREADS and
	// becomes a placeholder.
	budget.threads = kMaxEyes - fEyes;
	instantiation_usage usage;
	BArchivable* object = instantiate_object(archive, budget, &usage);
	if (object == nullptr) {
		if (usage.status == B_NO_MORE_THREADS) {
			*placeholder = true;
			Report("not starting " + what + ": it would run more eyes than the "
				+ std::to_string(budget.threads) + " left of the shelf's "
				+ std::to_string(kMaxEyes) + "; it waits as a placeholder, kept in the store");
			return nullptr;
		}
		Report("cannot show " + what + ": " + instantiation_error());
		return nullptr;
	}
	BView* view = dynamic_cast<BView*>(object);
	if (view == nullptr) {
		Report("cannot show " + what + ": it is not a view");
		delete object;
		return nullptr;
	}
	// Checked on the built view. *eyes is still 0 here, so a refused view adds nothing to the
	// shelf's count.
	if (!IsSaneFrame(view->Frame())) {
		Report("cannot show " + what + ": its frame is not one a shelf can hold");
		delete view;
		return nullptr;
	}
	*eyes = usage.threads;
	return view;
}

BView*
ShelfWindow::Placeholder(const BMessage& archive, BPoint* leftTop, std::vector<char>* stored)
{
	ShelfPlaceholder* placeholder = new ShelfPlaceholder(ShelfPlaceholder::FrameOf(archive));
	*leftTop = Clamped(placeholder, *leftTop);
	// Kept where it was put, as a started replicant's archive would say.
	BMessage kept(archive);
	BRect frame = placeholder->Frame().OffsetToCopy(*leftTop);
	// AddRect appends to a name already present, and a reader asking for the first value would
	// still get the old frame.
	kept.RemoveName("_frame");
	kept.AddRect("_frame", frame);
	ssize_t size = kept.FlattenedSize();
	stored->assign(size > 0 ? (size_t)size : 0, 0);
	// An empty *stored is the only sign of failure: the view is returned regardless, and the
	// caller must place or delete it.
	if (size <= 0 || kept.Flatten(stored->data(), size) != B_OK)
		stored->clear();
	return placeholder;
}

// Siblings earlier in the child list are drawn beneath later ones. On an empty shelf ChildAt(0) is
// null, which makes this a plain append.
void
ShelfWindow::Place(BView* view, bool placeholder)
{
	// A placeholder goes below every replicant, so that it never hides one
	// that runs.
	fShelf->AddChild(view, placeholder ? fShelf->ChildAt(0) : nullptr);
}

BPoint
ShelfWindow::Clamped(const BView* view, BPoint leftTop) const
{
	BRect bounds = fShelf->Bounds();
	BRect frame = view->Frame();
	// std::clamp needs a limit no lower than 0, so a view wider than the shelf is held at the left
	// edge. With widths of 399 and 159 the limit is 240: 300.7 is floored to 300 and becomes 240,
	// and -5 becomes 0.
	float right = std::max(0.0f, bounds.Width() - frame.Width());
	float bottom = std::max(0.0f, bounds.Height() - frame.Height());
	return BPoint(std::clamp(floorf(leftTop.x), 0.0f, right),
		std::clamp(floorf(leftTop.y), 0.0f, bottom));
}

void
ShelfWindow::Keep(Replicant& replicant)
{
	if (fStore == nullptr || !fStore->IsOpen())
		return;
	// A placeholder's view is not the replicant, so the archive it stands for is written instead.
	std::vector<char> archive = replicant.archive.empty() ? FlatArchive(replicant.view)
														  : replicant.archive;
	if (archive.empty()) {
		Report("cannot keep a replicant: it cannot archive itself");
		return;
	}
	status_t status;
	// Add fills in the entry name on success, so later calls replace that same entry.
	if (replicant.entry.empty())
		status = fStore->Add(archive.data(), archive.size(), &replicant.entry);
	else
		status = fStore->Replace(replicant.entry, archive.data(), archive.size());
	if (status == B_BAD_INDEX) {
		Report(
			"cannot keep a replicant in the store: its entries are numbered up to the largest "
			"number there is");
	} else if (status != B_OK) {
		Report(std::string("cannot keep a replicant in the store: ") + strerror_status(status));
	}
}

ShelfWindow::Replicant*
ShelfWindow::Find(const void* view)
{
	// Null is the usual case, when no handle was pressed. The pointer returned leads into
	// fReplicants and holds only until the list grows or shrinks.
	if (view == nullptr)
		return nullptr;
	for (Replicant& replicant : fReplicants) {
		if (replicant.view == view)
			return &replicant;
	}
	return nullptr;
}

std::vector<char>
ShelfWindow::FlatArchive(const BView* view)
{
	BMessage archive;
	// The deep archive takes in child views, the dragger among them. An empty result means
	// failure: Keep reports it, and AcceptDrop can never match it, as it compares non-empty drops
	// only.
	if (view->Archive(&archive, true) != B_OK)
		return {};
	ssize_t size = archive.FlattenedSize();
	if (size <= 0)
		return {};
	std::vector<char> flat((size_t)size);
	if (archive.Flatten(flat.data(), size) != B_OK)
		return {};
	return flat;
}

void
ShelfWindow::Report(const std::string& line)
{
	printf("%s: %s\n", kTitle, line.c_str());
	// Output to a pipe or file is buffered, so without the flush a line could appear long after
	// the event.
	fflush(stdout);
}
