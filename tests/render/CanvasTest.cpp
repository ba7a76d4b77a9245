// The canvas view: its bitmap, clearing, drawing and the archive constructor.
#include <gtest/gtest.h>

#include "CanvasPixels.h"
#include "Message.h"

#include <math.h>

#include <memory>

namespace {

// Follows a canvas from construction through clearing, filling and repainting to being restored
// from a message. Pixels are read back through the helpers in CanvasPixels.h, mostly as
// whole-bitmap comparisons that include the row padding. The archive tests start from the archive
// of a plain view and add the canvas fields to it, so that each field can be left out or spoiled.
// Sizes that give no bitmap must still leave an object whose drawing calls can be made.
TEST(Canvas, StartsAsABlankBitmapOfItsSize)
{
	T3d canvas(BRect(0, 0, 99, 99), B_FOLLOW_NONE, 100, 100);
	const BBitmap* bitmap = canvas.Bitmap();
	ASSERT_NE(bitmap, nullptr);
	EXPECT_EQ(bitmap->ColorSpace(), B_COLOR_8_BIT);
	EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 99, 99));
	EXPECT_EQ(bitmap->BytesPerRow(), 100);
	EXPECT_TRUE(bitmap_bytes(canvas) == std::string(100 * 100, '\0'));
	EXPECT_STREQ(canvas.Name(), "Vistrel");
	EXPECT_EQ(canvas.Flags(), (uint32)B_WILL_DRAW);
	EXPECT_EQ(canvas.Window(), nullptr);
}

TEST(Canvas, SizeIsIndependentOfTheViewFrame)
{
	// The frame is 10 × 10 pixels while the bitmap is 30 × 20; only the last two arguments decide
	// the bitmap, whose inclusive bounds therefore end at 29 and 19.
	T3d canvas(BRect(0, 0, 9, 9), B_FOLLOW_NONE, 30, 20);
	EXPECT_EQ(canvas.Bitmap()->Bounds(), BRect(0, 0, 29, 19));
	canvas.ResizeTo(200, 200);
	EXPECT_EQ(canvas.Bitmap()->Bounds(), BRect(0, 0, 29, 19));
}

TEST(Canvas, ClearBlanksEveryPixelTheLastRowAndColumnIncluded)
{
	// 10 wide: rows are padded to 12 bytes, and the padding is cleared too.
	T3d canvas(BRect(0, 0, 9, 6), B_FOLLOW_NONE, 10, 7);
	// The corners lie outside the canvas on all four sides, so the clipped fill has to reach all
	// 10 × 7 = 70 pixels.
	canvas.fill_4(BPoint(-1, -1), BPoint(12, -1), BPoint(12, 9), BPoint(-1, 9), 0x03030303);
	ASSERT_EQ(painted_count(canvas), 70);
	// The fill paints pixels only, so the padding is dirtied here by hand: 7 rows of 12 bytes are
	// 84 bytes, and clear() has to zero them all.
	memset(canvas.Bitmap()->Bits(), 0x7f, canvas.Bitmap()->BitsLength());
	canvas.clear();
	EXPECT_TRUE(bitmap_bytes(canvas) == std::string(canvas.Bitmap()->BitsLength(), '\0'));
}

TEST(Canvas, SizesThatCannotMakeABitmapLeaveAnInertCanvas)
{
	// Each pair spoils one dimension and keeps the other usable, so a refusal can be traced to
	// zero, a negative value or a value that is too large.
	const std::pair<int32, int32> sizes[] = {{0, 10}, {10, 0}, {-5, 10}, {10, -1},
		{T3d::kMaxSize + 1, 1}, {1, INT32_MAX}};
	for (auto [width, height] : sizes) {
		T3d canvas(BRect(0, 0, 9, 9), B_FOLLOW_NONE, width, height);
		EXPECT_EQ(canvas.Bitmap(), nullptr) << width << " × " << height;
		// With no bitmap there is nowhere to write. These calls have no result to compare; the
		// test passes if they return.
		canvas.clear();
		canvas.fill_4(BPoint(0, 0), BPoint(5, 0), BPoint(5, 5), BPoint(0, 5), 0x01010101);
		canvas.fill_triangle(BPoint(0, 0), BPoint(5, 0), BPoint(5, 5), 0x01010101);
		canvas.Draw();
	}
}

// A subclass that records the repaints it is asked for.
class RecordingCanvas : public T3d {
public:
	using T3d::Draw;
	using T3d::T3d;

	// Overriding one Draw hides the inherited overloads of that name, which is why the class has a
	// using declaration for them; without it canvas.Draw() would not compile here.
	void Draw(BRect updateRect) override
	{
		calls++;
		lastRect = updateRect;
	}

	int32 calls = 0;
	// Starts as a rectangle that no test expects, so a match with (0, 0, 0, 0) can only come from
	// a recorded call.
	BRect lastRect = BRect(-7, -7, -7, -7);
};

TEST(Canvas, DrawWithoutArgumentRunsTheOverrideWithAnEmptyRectangle)
{
	RecordingCanvas canvas(BRect(0, 0, 9, 9), B_FOLLOW_NONE, 10, 10);
	canvas.Draw();
	EXPECT_EQ(canvas.calls, 1);
	EXPECT_EQ(canvas.lastRect, BRect(0, 0, 0, 0));
}

TEST(Canvas, DrawOutsideAWindowChangesNothing)
{
	T3d canvas(BRect(0, 0, 9, 9), B_FOLLOW_NONE, 10, 10);
	canvas.fill_4(BPoint(0, 0), BPoint(5, 0), BPoint(5, 5), BPoint(0, 5), 0x01010101);
	std::string before = bitmap_bytes(canvas);
	canvas.Draw(BRect(2, 2, 3, 3));
	canvas.Draw();
	EXPECT_TRUE(bitmap_bytes(canvas) == before);
}

// Archives a plain BView, not a canvas, so the message has the view's own fields but no "size_x",
// "size_y" or "bounds". Callers add those as their case needs.
BMessage
view_archive(BRect frame)
{
	BView view(frame, "Vistrel", B_FOLLOW_NONE, B_WILL_DRAW);
	BMessage archive;
	view.Archive(&archive, true);
	return archive;
}

TEST(Canvas, ArchiveConstructorReadsSizeAndBounds)
{
	// The archived frame is 50 pixels across and the added bounds 100, so the view's final size
	// shows which of the two was applied.
	BMessage archive = view_archive(BRect(0, 0, 49, 49));
	archive.AddInt32("size_x", 100);
	archive.AddInt32("size_y", 100);
	archive.AddRect("bounds", BRect(0, 0, 99, 99));
	T3d canvas(&archive);
	ASSERT_NE(canvas.Bitmap(), nullptr);
	EXPECT_EQ(canvas.SizeX(), 100);
	EXPECT_EQ(canvas.SizeY(), 100);
	EXPECT_EQ(canvas.Bitmap()->Bounds(), BRect(0, 0, 99, 99));
	EXPECT_TRUE(bitmap_bytes(canvas) == std::string(100 * 100, '\0'));
	// ResizeTo(99, 99): the view is 100 pixels across again.
	EXPECT_EQ(canvas.Bounds(), BRect(0, 0, 99, 99));
}

// One combination of optional archive fields: the has flags choose which are added, and the want
// members give the canvas size and view bounds that must result.
struct MissingFieldsCase {
	const char* name;
	bool hasSizeX;
	bool hasSizeY;
	bool hasBounds;
	int32 wantX;
	int32 wantY;
	BRect wantViewBounds;
};

// The view's own frame is (0, 0, 29, 19); "size_x" and "size_y" say 40 × 50
// and "bounds" (0, 0, 59, 69) when present.
const MissingFieldsCase kMissing[] = {
	{"all present", true, true, true, 40, 50, BRect(0, 0, 59, 69)},
	{"no size_x", false, true, true, 60, 50, BRect(0, 0, 59, 69)},
	{"no size_y", true, false, true, 40, 70, BRect(0, 0, 59, 69)},
	{"no bounds", true, true, false, 40, 50, BRect(0, 0, 29, 19)},
	{"none", false, false, false, 30, 20, BRect(0, 0, 29, 19)},
};

TEST(Canvas, ArchiveWithoutItsFieldsTakesTheSizeFromTheView)
{
	for (const MissingFieldsCase& c : kMissing) {
		// This frame is 30 × 20 pixels, the size taken when nothing is added. With bounds but no
		// "size_x" the width is 60, not 30: a missing size comes from the view after the bounds
		// have resized it.
		BMessage archive = view_archive(BRect(10, 10, 39, 29));
		if (c.hasSizeX)
			archive.AddInt32("size_x", 40);
		if (c.hasSizeY)
			archive.AddInt32("size_y", 50);
		if (c.hasBounds)
			archive.AddRect("bounds", BRect(0, 0, 59, 69));
		T3d canvas(&archive);
		EXPECT_EQ(canvas.SizeX(), c.wantX) << c.name;
		EXPECT_EQ(canvas.SizeY(), c.wantY) << c.name;
		EXPECT_EQ(canvas.Bounds(), c.wantViewBounds) << c.name;
		ASSERT_NE(canvas.Bitmap(), nullptr) << c.name;
		EXPECT_EQ(canvas.Bitmap()->Bounds(), BRect(0, 0, c.wantX - 1, c.wantY - 1)) << c.name;
	}
}

TEST(Canvas, ArchiveWithUnusableSizesMakesNoBitmap)
{
	// The height stays at a usable 10, so the refusal depends on "size_x" alone.
	const int32 sizes[] = {0, -100, T3d::kMaxSize + 1, INT32_MAX, INT32_MIN};
	for (int32 size : sizes) {
		BMessage archive = view_archive(BRect(0, 0, 9, 9));
		archive.AddInt32("size_x", size);
		archive.AddInt32("size_y", 10);
		T3d canvas(&archive);
		EXPECT_EQ(canvas.Bitmap(), nullptr) << size;
		canvas.clear();
		canvas.fill_4(BPoint(0, 0), BPoint(5, 0), BPoint(5, 5), BPoint(0, 5), 0x01010101);
	}
}

// A canvas that can be instantiated, to see its archive refused.
class ArchivedCanvas : public T3d {
public:
	explicit ArchivedCanvas(BMessage* archive)
		: T3d(archive)
	{
	}
	// Returns null when the archive does not name this class. Otherwise the caller owns the new
	// object.
	static BArchivable* Instantiate(BMessage* archive)
	{
		return validate_instantiation(archive, "ArchivedCanvas") ? new ArchivedCanvas(archive)
																 : nullptr;
	}
};

REGISTER_ARCHIVABLE_CLASS(ArchivedCanvas);

// One archive with a view frame and canvas bounds. If taken is true, the object must be
// instantiated and resized; if false, instantiation must fail and a directly built canvas must
// keep its frame.
struct BoundsCase {
	const char* name;
	BRect frame;
	BRect bounds;
	bool taken;
};

TEST(Canvas, BoundsThatNoViewCanHoldAreNotTakenAndRefuseTheArchive)
{
	const float limit = BView::kMaxArchivedCoordinate;
	// What counts is the stretched frame as well as the bounds. From left edge -limit a width of 2
	// × limit ends exactly at limit and is taken; from left edge 10 a width of limit ends past it
	// and is refused, though those bounds alone are within range.
	const BoundsCase cases[] = {
		{"ordinary bounds", BRect(10, 10, 39, 29), BRect(0, 0, 99, 99), true},
		{"a frame stretched to the limit", BRect(-limit, 0, 9, 9), BRect(-limit, 0, limit, 9),
			true},
		{"a NaN edge", BRect(10, 10, 39, 29), BRect(0, 0, NAN, 99), false},
		{"an infinite edge", BRect(10, 10, 39, 29), BRect(-INFINITY, 0, 99, 99), false},
		{"the fuzzer's left edge", BRect(10, 10, 39, 29), BRect(-2.66e36f, 0, 99, 99), false},
		{"a frame stretched past the limit", BRect(10, 10, 39, 29), BRect(0, 0, limit, 99), false},
	};
	for (const BoundsCase& c : cases) {
		BMessage archive = view_archive(c.frame);
		archive.AddString("class", "ArchivedCanvas");
		archive.AddInt32("size_x", 100);
		archive.AddInt32("size_y", 100);
		archive.AddRect("bounds", c.bounds);
		std::unique_ptr<BArchivable> object(instantiate_object(&archive));
		ASSERT_EQ(object != nullptr, c.taken) << c.name << ": " << instantiation_error();
		if (c.taken) {
			// Only the size of the bounds is used: the view's own bounds start at the origin, so
			// (-limit, 0, limit, 9) is expected as (0, 0, 2 × limit, 9).
			EXPECT_EQ(static_cast<T3d*>(object.get())->Bounds(), c.bounds.OffsetToCopy(0, 0))
				<< c.name;
		} else {
			EXPECT_STREQ(instantiation_error(),
				"the archive is refused: a canvas's bounds are out of range")
				<< c.name;
		}
		// Outside an instantiation the view keeps its own frame.
		T3d canvas(&archive);
		// A resize keeps the left top corner. For the ordinary case (10, 10) plus a width and
		// height of 99 gives the frame (10, 10, 109, 109).
		EXPECT_EQ(canvas.Frame(),
			c.taken ? BRect(c.frame.LeftTop(),
				c.frame.LeftTop() + BPoint(c.bounds.Width(), c.bounds.Height()))
					: c.frame)
			<< c.name;
	}
}

TEST(Canvas, EmptyArchiveMakesNoBitmapFromUnsetSizes)
{
	BMessage archive;
	T3d canvas(&archive);
	// The view restored from nothing has the default, empty frame, so
	// there is no size to take.
	EXPECT_FALSE(canvas.Bounds().IsValid());
	EXPECT_EQ(canvas.SizeX(), 0);
	EXPECT_EQ(canvas.SizeY(), 0);
	EXPECT_EQ(canvas.Bitmap(), nullptr);
	canvas.clear();
	canvas.fill_triangle(BPoint(0, 0), BPoint(5, 0), BPoint(5, 5), 0x01010101);
	canvas.Draw();
}

} // namespace
