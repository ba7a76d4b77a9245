// Views outside any window: frames, the hierarchy, colours and archives.
#include "Message.h"
#include "View.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records its destruction, so that the order in which a tree goes can be
// checked.
class CountingView : public BView {
public:
	// The log is borrowed: the destructor still writes to it, so it must outlive every view that
	// holds it.
	CountingView(const char* name, std::vector<std::string>* log)
		: BView(BRect(0, 0, 9, 9), name, B_FOLLOW_NONE, B_WILL_DRAW)
		, fLog(log)
	{
	}
	// Name() can still be read here, because the BView part is destroyed only after this body has
	// run.
	~CountingView() override { fLog->push_back(Name()); }

private:
	std::vector<std::string>* fLog;
};

TEST(ViewTest, FrameAndBoundsFollowMovesAndResizes)
{
	// Edges are inclusive, so 10 to 109 spans 100 pixels while the width, right minus left, is 99.
	// Bounds() is the same size moved to the origin.
	BView view(BRect(10, 20, 109, 69), "v", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	EXPECT_EQ(view.Frame(), BRect(10, 20, 109, 69));
	EXPECT_EQ(view.Bounds(), BRect(0, 0, 99, 49));
	// The arguments are width and height as edge distances, not pixel counts: right becomes 10 +
	// 29 = 39 and bottom 20 + 9 = 29, with the left-top corner staying put.
	view.ResizeTo(29, 9);
	EXPECT_EQ(view.Frame(), BRect(10, 20, 39, 29));
	view.MoveTo(0, 5);
	EXPECT_EQ(view.Frame(), BRect(0, 5, 29, 14));
	EXPECT_EQ(view.Bounds(), BRect(0, 0, 29, 9));
	EXPECT_EQ(view.ResizingMode(), (uint32)B_FOLLOW_ALL_SIDES);
	EXPECT_EQ(view.Flags(), (uint32)B_WILL_DRAW);
	EXPECT_STREQ(view.Name(), "v");
}

TEST(ViewTest, OutsideAWindowThereIsNoWindowAndDrawingDoesNothing)
{
	BView view(BRect(0, 0, 9, 9), "v", B_FOLLOW_NONE, B_WILL_DRAW);
	EXPECT_EQ(view.Window(), nullptr);
	EXPECT_EQ(view.Looper(), nullptr);
	view.FillRect(view.Bounds());
	view.StrokeLine(B_ORIGIN, BPoint(9, 9));
	view.DrawBitmap(nullptr, B_ORIGIN);
	view.Invalidate();
	BPoint where;
	// Starts at a non-zero value, so that the check below proves GetMouse wrote 0 rather than left
	// the variable alone.
	uint32 buttons = 7;
	view.GetMouse(&where, &buttons, false);
	EXPECT_EQ(buttons, 0u);
}

TEST(ViewTest, ChildrenAreAppendedAndInsertedBefore)
{
	BView parent(BRect(0, 0, 99, 99), "parent", B_FOLLOW_NONE, 0);
	BView* a = new BView(BRect(0, 0, 9, 9), "a", B_FOLLOW_NONE, 0);
	BView* b = new BView(BRect(0, 0, 9, 9), "b", B_FOLLOW_NONE, 0);
	BView* c = new BView(BRect(0, 0, 9, 9), "c", B_FOLLOW_NONE, 0);
	parent.AddChild(a);
	parent.AddChild(c);
	// The second argument is the sibling to insert before, which turns a, c into a, b, c.
	parent.AddChild(b, c);
	ASSERT_EQ(parent.CountChildren(), 3);
	EXPECT_EQ(parent.ChildAt(0), a);
	EXPECT_EQ(parent.ChildAt(1), b);
	EXPECT_EQ(parent.ChildAt(2), c);
	EXPECT_EQ(parent.ChildAt(3), nullptr);
	EXPECT_EQ(parent.ChildAt(-1), nullptr);
	EXPECT_EQ(b->Parent(), &parent);
	EXPECT_EQ(parent.Parent(), nullptr);

	// A view already in a tree is not added a second time.
	BView other(BRect(0, 0, 9, 9), "other", B_FOLLOW_NONE, 0);
	// The refusal matters for ownership: a parent deletes its children, so a view held by both
	// trees would be deleted twice when the two parents go out of scope.
	other.AddChild(a);
	EXPECT_EQ(other.CountChildren(), 0);
	EXPECT_EQ(a->Parent(), &parent);

	EXPECT_TRUE(b->RemoveSelf());
	EXPECT_EQ(b->Parent(), nullptr);
	EXPECT_EQ(parent.CountChildren(), 2);
	// Once removed, b is no longer the parent's to delete; a and c still are.
	delete b;
}

TEST(ViewTest, DeletingAViewDeletesItsWholeSubtreeOnce)
{
	std::vector<std::string> log;
	CountingView* root = new CountingView("root", &log);
	CountingView* child = new CountingView("child", &log);
	root->AddChild(child);
	child->AddChild(new CountingView("grandchild", &log));
	root->AddChild(new CountingView("second", &log));
	// Siblings go last added first, and each takes its subtree along before the next one's turn:
	// "second" precedes "child", and "grandchild" follows "child".
	delete root;
	// Each subclass body runs before the base view deletes the children.
	EXPECT_EQ(log, (std::vector<std::string>{"root", "second", "child", "grandchild"}));
}

TEST(ViewTest, DeletingAChildTakesItOutOfItsParent)
{
	BView parent(BRect(0, 0, 99, 99), "parent", B_FOLLOW_NONE, 0);
	BView* child = new BView(BRect(0, 0, 9, 9), "child", B_FOLLOW_NONE, 0);
	parent.AddChild(child);
	// The child has to detach itself here, or the parent's destructor would delete it again at the
	// end of the test.
	delete child;
	EXPECT_EQ(parent.CountChildren(), 0);
}

TEST(ViewTest, ColoursAreKept)
{
	BView view(BRect(0, 0, 9, 9), "v", B_FOLLOW_NONE, 0);
	// The form without an alpha gives an opaque colour, 255.
	view.SetViewColor(1, 2, 3);
	view.SetLowColor(rgb_color{4, 5, 6, 7});
	view.SetHighColor(8, 9, 10, 11);
	EXPECT_EQ(view.ViewColor(), (rgb_color{1, 2, 3, 255}));
	EXPECT_EQ(view.LowColor(), (rgb_color{4, 5, 6, 7}));
	EXPECT_EQ(view.HighColor(), (rgb_color{8, 9, 10, 11}));
}

TEST(ViewTest, ConversionsOutsideAWindowStopAtTheTopView)
{
	BView parent(BRect(100, 50, 199, 149), "parent", B_FOLLOW_NONE, 0);
	BView* child = new BView(BRect(10, 20, 29, 39), "child", B_FOLLOW_NONE, 0);
	parent.AddChild(child);
	// Each frame's origin up the tree is added: 1 + 10 + 100 = 111 and 2 + 20 + 50 = 72.
	EXPECT_EQ(child->ConvertToScreen(BPoint(1, 2)), BPoint(111, 72));
	EXPECT_EQ(child->ConvertFromScreen(BPoint(111, 72)), BPoint(1, 2));
	BPoint p(1, 1);
	// One level only, so just the child's own origin counts: 1 + 10 and 1 + 20.
	child->ConvertToParent(&p);
	EXPECT_EQ(p, BPoint(11, 21));
	child->ConvertFromParent(&p);
	EXPECT_EQ(p, BPoint(1, 1));
}

TEST(ViewTest, ArchiveWritesTheViewsOwnFieldsAndNoClass)
{
	BView view(BRect(1, 2, 101, 52), "Vistrel", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS);
	view.SetViewColor(10, 20, 30, 40);
	BMessage archive;
	ASSERT_EQ(view.Archive(&archive, false), B_OK);
	BRect frame;
	const char* name = nullptr;
	int32 mode = 0, flags = 0, color = 0;
	EXPECT_EQ(archive.FindRect("_frame", &frame), B_OK);
	EXPECT_EQ(frame, BRect(1, 2, 101, 52));
	EXPECT_EQ(archive.FindString("_name", &name), B_OK);
	EXPECT_STREQ(name, "Vistrel");
	EXPECT_EQ(archive.FindInt32("_resize_mode", &mode), B_OK);
	EXPECT_EQ((uint32)mode, (uint32)B_FOLLOW_ALL_SIDES);
	EXPECT_EQ(archive.FindInt32("_flags", &flags), B_OK);
	EXPECT_EQ((uint32)flags, (uint32)(B_WILL_DRAW | B_FRAME_EVENTS));
	// From the top byte down: alpha 40 is 0x28, blue 30 is 0x1e, green 20 is 0x14, red 10 is 0x0a.
	EXPECT_EQ(archive.FindInt32("_view_color", &color), B_OK);
	// The colour word: red | green << 8 | blue << 16 | alpha << 24.
	EXPECT_EQ((uint32)color, 0x281e140au);
	// A subclass adds its own class name after calling the base, so a name written by the base
	// would come first under the same field.
	type_code type;
	EXPECT_EQ(archive.GetInfo("class", &type), B_NAME_NOT_FOUND);
}

TEST(ViewTest, ArchiveRoundTripRestoresFrameNameModeFlagsAndColour)
{
	BView view(BRect(5, 6, 55, 66), "eye", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	// Opaque black packs to 0xff000000, negative as an int32, so the round trip also covers a
	// colour word with its top bit set.
	view.SetViewColor(0, 0, 0);
	BMessage archive;
	ASSERT_EQ(view.Archive(&archive), B_OK);
	// Built by the constructor directly, which is why the archive needs no class name.
	BView copy(&archive);
	EXPECT_EQ(copy.Frame(), view.Frame());
	EXPECT_STREQ(copy.Name(), "eye");
	EXPECT_EQ(copy.ResizingMode(), view.ResizingMode());
	EXPECT_EQ(copy.Flags(), view.Flags());
	EXPECT_EQ(copy.ViewColor(), view.ViewColor());
	EXPECT_EQ(copy.Window(), nullptr);
}

TEST(ViewTest, ArchiveConstructorSurvivesAnEmptyOrMissingArchive)
{
	BMessage empty;
	// Missing fields are no error: the name stays null and the frame invalid.
	BView fromEmpty(&empty);
	EXPECT_EQ(fromEmpty.Name(), nullptr);
	EXPECT_FALSE(fromEmpty.Frame().IsValid());
	BView fromNothing(static_cast<BMessage*>(nullptr));
	EXPECT_EQ(fromNothing.CountChildren(), 0);
}

} // namespace
