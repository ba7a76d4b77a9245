// The replicant shelf's window: it accepts replicants dropped on it and
// runs them where they were dropped, keeps each one's archive in the store
// (ShelfStore) and builds them again from there when it opens, moves one
// that is dragged by its handle within the shelf, and removes one whose
// handle gets a secondary-button click (B_TRASH_TARGET from its dragger).
//
// What cannot be built (an archive that does not read, names an image that
// is not registered or cannot be loaded, or a class that is not there, or a
// view with an impossible frame, or one beyond the budget of an archive:
// child views nested more than 16 deep or more than 1024 views, or an
// archive naming more than 64 classes) is reported in one line on standard
// output and left out; a stored one stays in the store untouched, so
// nothing is lost, and the shelf runs on with the others. So does a stored entry whose number the shelf cannot read
// (ShelfStore), reported once as the shelf opens.
//
// The shelf's view fills the window at any size that the user or a window
// manager gives it, and the window opens with the size and at the place it
// had when it was last closed (ShelfStore's frame). A replicant is dropped
// where its outline showed; one that a smaller shelf would hide is moved
// into it, but stays stored where it was put.
//
// The shelf runs at most kMaxEyes eyes in all: the threads that its
// replicants start (each eye its watcher), counted as they are reserved
// while a replicant is built. A replicant that would go past that is not
// started: it is reported in one line and shown as a placeholder of its
// frame (ShelfPlaceholder), and kept in the store as it came, so that it
// runs once there is room (another replicant removed, and the shelf
// started again).
//
// Thread rules: the maker's thread builds the window and restores the
// stored replicants before Show(); from then on every handler, the
// replicant list and the store belong to the window's thread (other
// threads lock the window to ask CountReplicants or ReplicantAt). The
// replicants' own threads, such as an eye's watcher, never call into the
// shelf. The replicants are views of the window and die with it.
#ifndef VISTREL_SHELF_WINDOW_H
#define VISTREL_SHELF_WINDOW_H

#include "Window.h"

#include <string>
#include <vector>

class ShelfStore;
class ShelfView;

class ShelfWindow : public BWindow {
public:
	// The store may be closed: replicants then live only for this run.
	ShelfWindow(BRect frame, ShelfStore* store);

	void MessageReceived(BMessage* message) override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	// Saves the window's frame in the store, then closes as any window.
	bool QuitRequested() override;
	// Keeps every replicant within the shelf's new bounds; where they are
	// stored stays as it was.
	void FrameResized(float width, float height) override;

	int32 CountReplicants() const;
	BView* ReplicantAt(int32 index) const;
	// The store's entry of a replicant view, or "".
	std::string EntryOf(const BView* view) const;

	static constexpr const char* kTitle = "Replicant Shelf";
	// A replicant wider or taller than this is refused.
	static constexpr float kMaxSide = 4096;
	// The most eyes (the threads that replicants start) the shelf runs.
	static constexpr int32 kMaxEyes = 1024;

	// How many eyes the replicants run now.
	int32 CountEyes() const { return fEyes; }
	// Whether the replicant at that index is a placeholder, not started.
	bool IsPlaceholder(int32 index) const;
	// A frame whose replicant the shelf can show.
	static bool IsSaneFrame(BRect frame);

private:
	struct Replicant {
		std::string entry;
		BView* view;
		// The threads it started.
		int32 eyes = 0;
		// For a placeholder, the archive it stands for, as it is stored.
		std::vector<char> archive;
	};

	// Gives the window the size and place saved at its last close.
	void RestoreFrame();
	void Restore();
	void AcceptDrop(BMessage* message);
	void Move(Replicant& replicant, BPoint leftTop);
	void Remove(const void* target);
	// Builds a view from the archive within the eyes left, or reports why
	// not (what names the archive for the report) and gives NULL: with
	// *placeholder set when it is only the eyes that are lacking. *eyes
	// gets the threads that the view started.
	BView* Build(BMessage* archive, const std::string& what, int32* eyes, bool* placeholder);
	// Shows a placeholder for the archive; the archive as it is to be
	// stored for it, with the placeholder's frame, goes to *stored.
	BView* Placeholder(const BMessage& archive, BPoint* leftTop, std::vector<char>* stored);
	// Adds a replicant's view to the shelf: on top, or for a placeholder
	// below all the others.
	void Place(BView* view, bool placeholder);
	// The place for a view's top-left corner so that as much of it as can
	// lies inside the shelf.
	BPoint Clamped(const BView* view, BPoint leftTop) const;
	// Writes a replicant's archive into the store, new or again.
	void Keep(Replicant& replicant);
	Replicant* Find(const void* view);
	// The flattened archive of a view.
	static std::vector<char> FlatArchive(const BView* view);
	static void Report(const std::string& line);

	ShelfStore* fStore;
	ShelfView* fShelf = nullptr;
	std::vector<Replicant> fReplicants;
	int32 fEyes = 0;
	// The replicant whose handle was pressed last, while its drag may end
	// on this shelf.
	BView* fPressed = nullptr;
};

#endif
