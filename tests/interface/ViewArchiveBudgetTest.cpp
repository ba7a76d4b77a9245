// Views rebuilt from archives within a budget: child views nested at most 16
// deep and 1024 views in all, with what classes build in code reserved from
// the same budget; an archive beyond it, or with a frame no view can hold, is
// refused whole and leaves nothing behind.
#include "Archivable.h"
#include "Message.h"
#include "View.h"

#include <gtest/gtest.h>

#include <math.h>

#include <memory>
#include <string>
#include <vector>

namespace {

int32 sLiveObjects = 0;

// A view that counts the living ones, so that a refused archive can be seen
// to leave none behind. Its archive may ask it to reserve views and threads
// as a class that builds parts of its own in code would.
class BudgetView : public BView {
public:
	explicit BudgetView(BMessage* archive)
		: BView(archive)
	{
		sLiveObjects++;
		int32 views = 0, threads = 0;
		archive->FindInt32("reserve_views", &views);
		archive->FindInt32("reserve_threads", &threads);
		if (views > 0 || threads > 0)
			fReserved = instantiation_reserve(views, threads);
	}
	~BudgetView() override { sLiveObjects--; }

	static BArchivable* Instantiate(BMessage* archive)
	{
		if (!validate_instantiation(archive, "BudgetView"))
			return nullptr;
		return new BudgetView(archive);
	}

	bool fReserved = true;
};

// Not a view: a view's archive constructor that meets one as a child
// must not keep it, nor lose it.
class NotAView : public BArchivable {
public:
	NotAView() { sLiveObjects++; }
	~NotAView() override { sLiveObjects--; }
	static BArchivable* Instantiate(BMessage*) { return new NotAView; }
};

REGISTER_ARCHIVABLE_CLASS(BudgetView);
REGISTER_ARCHIVABLE_CLASS(NotAView);

BMessage
view_archive(BRect frame = BRect(0, 0, 9, 9))
{
	BMessage archive(B_ARCHIVED_OBJECT);
	archive.AddString("class", "BudgetView");
	archive.AddRect("_frame", frame);
	return archive;
}

// A view with views nested levels deep below it, one per level.
BMessage
chain_archive(int32 levels)
{
	BMessage archive = view_archive();
	for (int32 i = 0; i < levels; i++) {
		BMessage parent = view_archive();
		parent.AddMessage(B_ARCHIVE_CHILDREN_FIELD, &archive);
		archive = parent;
	}
	return archive;
}

// A view with that many child views, none of them with children.
BMessage
wide_archive(int32 children)
{
	BMessage archive = view_archive();
	BMessage child = view_archive();
	for (int32 i = 0; i < children; i++)
		archive.AddMessage(B_ARCHIVE_CHILDREN_FIELD, &child);
	return archive;
}

int32
depth_of(const BView* view)
{
	int32 depth = 0;
	while (view->CountChildren() > 0) {
		view = view->ChildAt(0);
		depth++;
	}
	return depth;
}

class ViewArchiveBudget : public ::testing::Test {
protected:
	void TearDown() override
	{
		fBuilt.reset();
		EXPECT_EQ(sLiveObjects, 0) << "objects left behind";
	}

	// Instantiates and keeps what was built until the test ends.
	BView* Build(BMessage* archive, const instantiation_budget& budget = {})
	{
		BArchivable* object = instantiate_object(archive, budget, &fUsage);
		fError = instantiation_error();
		fBuilt.reset(object);
		return dynamic_cast<BView*>(object);
	}

	instantiation_usage fUsage;
	std::string fError;
	std::unique_ptr<BArchivable> fBuilt;
};

struct ShapeCase {
	const char* what;
	BMessage (*make)(int32);
	int32 size;
	bool built;
	const char* reason;
};

TEST_F(ViewArchiveBudget, AnArchiveWithinTheBudgetIsBuiltAndOneBeyondItIsRefusedWhole)
{
	const ShapeCase cases[] = {
		{"16 levels of child views", chain_archive, 16, true, nullptr},
		{"17 levels of child views", chain_archive, 17, false,
			"the archive is refused: its child views nest more than 16 deep"},
		{"2000 levels of child views", chain_archive, 2000, false,
			"the archive is refused: its child views nest more than 16 deep"},
		{"1024 views in all", wide_archive, 1023, true, nullptr},
		{"1025 views in all", wide_archive, 1024, false,
			"the archive is refused: it would build more than 1024 views"},
	};
	for (const ShapeCase& c : cases) {
		SCOPED_TRACE(c.what);
		BMessage archive = c.make(c.size);
		// Through the flat form, as archives reach a host.
		ssize_t size = archive.FlattenedSize();
		ASSERT_GT(size, 0);
		std::vector<char> flat((size_t)size);
		ASSERT_EQ(archive.Flatten(flat.data(), size), B_OK);
		BMessage read;
		ASSERT_EQ(read.Unflatten(flat.data(), size), B_OK);

		BView* view = Build(&read);
		if (c.built) {
			ASSERT_NE(view, nullptr) << fError;
			EXPECT_EQ(fUsage.status, B_OK);
			if (c.make == chain_archive)
				EXPECT_EQ(depth_of(view), c.size);
			else
				EXPECT_EQ(view->CountChildren(), c.size);
			EXPECT_EQ(fUsage.views, c.size + 1);
			EXPECT_EQ(sLiveObjects, c.size + 1);
		} else {
			EXPECT_EQ(view, nullptr);
			EXPECT_EQ(fUsage.status, B_BAD_DATA);
			EXPECT_EQ(fError, c.reason);
			EXPECT_EQ(sLiveObjects, 0);
		}
		fBuilt.reset();
	}
}

struct ReserveCase {
	const char* what;
	int32 children;
	int32 views;
	int32 threads;
	int32 threadBudget;
	status_t status;
};

TEST_F(ViewArchiveBudget, WhatClassesBuildInCodeIsReservedFromTheSameBudget)
{
	const ReserveCase cases[] = {
		{"views that just fit", 23, 1000, 0, -1, B_OK},
		{"one view too many", 24, 1000, 0, -1, B_BAD_DATA},
		{"threads without a bound", 0, 10, 5000, -1, B_OK},
		{"threads that just fit", 0, 10, 256, 256, B_OK},
		{"one thread too many", 0, 10, 257, 256, B_NO_MORE_THREADS},
		{"no thread left", 0, 1, 1, 0, B_NO_MORE_THREADS},
	};
	for (const ReserveCase& c : cases) {
		SCOPED_TRACE(c.what);
		BMessage archive = wide_archive(c.children);
		archive.AddInt32("reserve_views", c.views);
		archive.AddInt32("reserve_threads", c.threads);
		instantiation_budget budget;
		budget.threads = c.threadBudget;
		BView* view = Build(&archive, budget);
		EXPECT_EQ(fUsage.status, c.status) << fError;
		if (c.status == B_OK) {
			ASSERT_NE(view, nullptr);
			EXPECT_EQ(fUsage.views, 1 + c.children + c.views);
			EXPECT_EQ(fUsage.threads, c.threads);
		} else {
			EXPECT_EQ(view, nullptr);
			EXPECT_EQ(sLiveObjects, 0);
		}
		fBuilt.reset();
	}
	std::string reason = fError;
	EXPECT_EQ(reason, "the archive is refused: it would start more than the 0 threads left to it");
}

TEST_F(ViewArchiveBudget, OutsideAnInstantiationEverythingFits)
{
	EXPECT_TRUE(instantiation_reserve(1 << 30, 1 << 30));
	BMessage archive = wide_archive(2);
	archive.AddInt32("reserve_views", 5000);
	BudgetView view(&archive);
	EXPECT_TRUE(view.fReserved);
	EXPECT_EQ(view.CountChildren(), 2);
}

TEST_F(ViewArchiveBudget, ACallersBudgetCanBeSmaller)
{
	BMessage archive = chain_archive(3);
	instantiation_budget shallow;
	shallow.depth = 2;
	EXPECT_EQ(Build(&archive, shallow), nullptr);
	EXPECT_EQ(fError, "the archive is refused: its child views nest more than 2 deep");
	shallow.depth = 3;
	EXPECT_NE(Build(&archive, shallow), nullptr) << fError;
}

struct FrameCase {
	const char* what;
	BRect frame;
	bool taken;
};

TEST_F(ViewArchiveBudget, AFrameNoViewCanHoldIsRefused)
{
	const float limit = BView::kMaxArchivedCoordinate;
	const FrameCase cases[] = {
		{"an ordinary frame", BRect(10, 20, 215, 126), true},
		{"edges at the limit", BRect(-limit, -limit, limit, limit), true},
		{"a left edge past the limit", BRect(-limit * 2, 0, 10, 10), false},
		{"a bottom edge past the limit", BRect(0, 0, 10, limit * 2), false},
		{"the left edge of the fuzzer's finding", BRect(-2.66e36f, 0, 99, 99), false},
		{"an infinite edge", BRect(0, 0, INFINITY, 10), false},
		{"a NaN edge", BRect(0, NAN, 10, 10), false},
	};
	for (const FrameCase& c : cases) {
		SCOPED_TRACE(c.what);
		// Whether at the top or one level down, the whole archive goes.
		BMessage alone = view_archive(c.frame);
		BMessage parent = view_archive();
		parent.AddMessage(B_ARCHIVE_CHILDREN_FIELD, &alone);
		for (BMessage* archive : {&alone, &parent}) {
			BView* view = Build(archive);
			if (c.taken) {
				ASSERT_NE(view, nullptr) << fError;
				BView* framed = view->CountChildren() > 0 ? view->ChildAt(0) : view;
				EXPECT_EQ(framed->Frame(), c.frame);
			} else {
				EXPECT_EQ(view, nullptr);
				EXPECT_EQ(fUsage.status, B_BAD_DATA);
				EXPECT_EQ(fError, "the archive is refused: a view's frame is out of range");
			}
			fBuilt.reset();
		}
	}
}

TEST_F(ViewArchiveBudget, ChildArchivesComeBackInOrderAndAChildThatIsNoViewIsNotKept)
{
	BMessage archive = view_archive();
	BMessage first = view_archive(BRect(0, 0, 1, 1));
	BMessage other(B_ARCHIVED_OBJECT);
	other.AddString("class", "NotAView");
	BMessage second = view_archive(BRect(0, 0, 2, 2));
	archive.AddMessage(B_ARCHIVE_CHILDREN_FIELD, &first);
	archive.AddMessage(B_ARCHIVE_CHILDREN_FIELD, &other);
	archive.AddMessage(B_ARCHIVE_CHILDREN_FIELD, &second);
	BView* view = Build(&archive);
	ASSERT_NE(view, nullptr) << fError;
	ASSERT_EQ(view->CountChildren(), 2);
	EXPECT_EQ(view->ChildAt(0)->Frame(), BRect(0, 0, 1, 1));
	EXPECT_EQ(view->ChildAt(1)->Frame(), BRect(0, 0, 2, 2));
	EXPECT_EQ(sLiveObjects, 3);
}

TEST_F(ViewArchiveBudget, AChildArchiveThatCannotBeReadEndsTheChildren)
{
	BMessage archive = view_archive();
	BMessage good = view_archive();
	archive.AddMessage(B_ARCHIVE_CHILDREN_FIELD, &good);
	const char garbage[] = "not a flattened message";
	archive.AddData(B_ARCHIVE_CHILDREN_FIELD, B_MESSAGE_TYPE, garbage, sizeof(garbage), false);
	archive.AddMessage(B_ARCHIVE_CHILDREN_FIELD, &good);
	BView* view = Build(&archive);
	ASSERT_NE(view, nullptr) << fError;
	EXPECT_EQ(view->CountChildren(), 1);
}

TEST_F(ViewArchiveBudget, ANestedArchiveWithABadChecksumIsNotRead)
{
	// The top's own children are read from the caller's message, whose
	// checksum nobody has seen: theirs is looked at.
	BMessage child = view_archive();
	ssize_t size = child.FlattenedSize();
	std::vector<char> flat((size_t)size);
	ASSERT_EQ(child.Flatten(flat.data(), size), B_OK);
	flat[12] ^= 1;
	BMessage archive = view_archive();
	archive.AddData(B_ARCHIVE_CHILDREN_FIELD, B_MESSAGE_TYPE, flat.data(), size, false);
	BView* view = Build(&archive);
	ASSERT_NE(view, nullptr) << fError;
	EXPECT_EQ(view->CountChildren(), 0);
}

} // namespace
