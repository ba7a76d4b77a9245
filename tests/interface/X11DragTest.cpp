// Dragging a view out by its dragger on a real X server, as a user drags a
// replicant: what the user sees (a drag cursor, an outline of the view's
// size under the pointer), calling the drag off (Escape, the secondary
// button) with nothing left behind, a target that speaks through a proxy,
// and data larger than one request of the server, which goes in parts.
// The targets are another client of the test's own (XdndProbe) and a window
// of this process that accepts drops.
#include "CaseName.h"
#include "Dragger.h"
#include "Message.h"
#include "OS.h"
#include "ScreenCapture.h"
#include "View.h"
#include "Window.h"
#include "X11AppTest.h"
#include "XTools.h"
#include "XdndProbe.h"
#include "XvfbServer.h"

#include "Eventually.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kBoundMs = 10000;
constexpr const char* kMimeType = "application/x-vistrel-message";
// The source window, its panel filling it, and the point on the panel's
// dragger where drags start (the grab's offset within the panel).
constexpr BRect kSourceFrame(100, 100, 305, 206);
constexpr int kGrabX = 201;
constexpr int kGrabY = 102;
// The probe's window, and where drags end on it.
constexpr int kProbeLeft = 500;
constexpr int kProbeTop = 100;
constexpr int kDropX = 650;
constexpr int kDropY = 300;

// A panel that archives a payload of its own size, with a dragger in its
// bottom-right corner.
class Panel : public BView {
public:
	Panel(BRect frame, size_t payload)
		: BView(frame, "panel", B_FOLLOW_NONE, B_WILL_DRAW)
		, fPayload(payload)
	{
		SetViewColor(0, 0, 0);
		BRect bounds = Bounds();
		AddChild(new BDragger(BRect(bounds.right - 7, bounds.bottom - 7, bounds.right,
								  bounds.bottom),
			this, B_FOLLOW_NONE, B_WILL_DRAW));
	}
	status_t Archive(BMessage* into, bool deep) const override
	{
		BView::Archive(into, deep);
		into->AddString("class", "Panel");
		std::vector<char> payload(fPayload);
		for (size_t i = 0; i < payload.size(); i++)
			payload[i] = (char)(i * 7 + i / 4099);
		into->AddData("payload", B_RAW_TYPE, payload.data(), (ssize_t)payload.size());
		return B_OK;
	}

private:
	size_t fPayload;
};

// A window that keeps the messages dropped on it.
class DropWindow : public BWindow {
public:
	explicit DropWindow(BRect frame)
		: BWindow(frame, "Drops", B_TITLED_WINDOW, B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK)
	{
		SetAcceptsDrops(true);
	}
	void MessageReceived(BMessage* message) override
	{
		if (!message->WasDropped()) {
			BWindow::MessageReceived(message);
			return;
		}
		std::lock_guard<std::mutex> locked(fMutex);
		fDrops.push_back(*message);
	}
	std::vector<BMessage> Drops()
	{
		std::lock_guard<std::mutex> locked(fMutex);
		return fDrops;
	}

private:
	std::mutex fMutex;
	std::vector<BMessage> fDrops;
};

// The payload a Panel's archive carries, checked byte for byte.
bool
payload_is(const BMessage& archive, size_t size)
{
	const void* data = nullptr;
	ssize_t found = 0;
	if (archive.FindData("payload", B_RAW_TYPE, &data, &found) != B_OK || (size_t)found != size)
		return false;
	const char* bytes = static_cast<const char*>(data);
	for (size_t i = 0; i < size; i++) {
		if (bytes[i] != (char)(i * 7 + i / 4099))
			return false;
	}
	return true;
}

int
quiet_error(Display*, XErrorEvent*)
{
	return 0;
}

// A connection of the test's own, for questions that XTools does not ask.
class Probe {
public:
	explicit Probe(const XvfbServer& server)
	{
		XSetErrorHandler(&quiet_error);
		fDisplay = XOpenDisplay(server.Name().c_str());
	}
	~Probe()
	{
		if (fDisplay != nullptr)
			XCloseDisplay(fDisplay);
	}
	// The current cursor's picture, as XFixes gives it.
	std::vector<unsigned long> Cursor()
	{
		std::vector<unsigned long> picture;
		if (XFixesCursorImage* image = XFixesGetCursorImage(fDisplay)) {
			picture.push_back(image->width);
			picture.push_back(image->height);
			picture.insert(picture.end(), image->pixels,
				image->pixels + (size_t)image->width * image->height);
			XFree(image);
		}
		return picture;
	}
	Window SelectionOwner()
	{
		return XGetSelectionOwner(fDisplay, XInternAtom(fDisplay, "XdndSelection", False));
	}
	bool HasProperty(unsigned long window, const char* name)
	{
		int count = 0;
		Atom* atoms = XListProperties(fDisplay, window, &count);
		Atom wanted = XInternAtom(fDisplay, name, False);
		bool found = false;
		for (int i = 0; i < count; i++)
			found = found || atoms[i] == wanted;
		if (atoms != nullptr)
			XFree(atoms);
		return found;
	}

private:
	Display* fDisplay = nullptr;
};

class X11DragTest : public X11AppTest {
protected:
	// Starts the application with the source window, its panel carrying
	// that much payload.
	void StartWithSource(size_t payload = 100)
	{
		StartApplication("application/x-vnd.vistrel-DragTest");
		if (HasFatalFailure())
			return;
		fSource = new BWindow(kSourceFrame, "Source", B_TITLED_WINDOW,
			B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK | B_NOT_ZOOMABLE);
		fSource->AddChild(new Panel(fSource->Bounds(), payload));
		fSource->Show();
		ASSERT_TRUE(XTools::WaitForWindow(Server(), "Source", kBoundMs, &fSourceId));
	}

	// Presses on the dragger, waits for the drag to begin, and moves to the
	// point in steps; the button stays down.
	void PressAndDragTo(int x, int y)
	{
		const int pressX = (int)kSourceFrame.left + kGrabX;
		const int pressY = (int)kSourceFrame.top + kGrabY;
		ASSERT_TRUE(XTools::MouseMove(Server(), pressX, pressY));
		Probe probe(Server());
		std::vector<unsigned long> usual = probe.Cursor();
		ASSERT_TRUE(XTools::MouseDown(Server()));
		// The pointer changes its shape once the drag has begun. (Asking
		// whether the keyboard is grabbed would grab it for a moment, and
		// might keep the drag from grabbing it.)
		ASSERT_TRUE(eventually([&] { return probe.Cursor() != usual; }))
			<< "the drag did not begin";
		for (int step = 1; step <= 4; step++) {
			ASSERT_TRUE(XTools::MouseMove(Server(), pressX + (x - pressX) * step / 4,
				pressY + (y - pressY) * step / 4));
			snooze(30000);
		}
	}

	// The probe has heard of the drag, and has seen a position.
	bool ProbeHeard(XdndProbe& probe, const char* type)
	{
		return eventually([&] {
			for (const XdndProbe::Note& note : probe.Notes()) {
				if (note.type == type)
					return true;
			}
			return false;
		});
	}

	static int Count(const std::vector<XdndProbe::Note>& notes, const char* type)
	{
		int count = 0;
		for (const XdndProbe::Note& note : notes)
			count += note.type == type;
		return count;
	}

	// The outline's windows: four, one for each side, whose union is the
	// outline's frame.
	bool OutlineOnScreen(WindowGeometry* frame)
	{
		std::vector<unsigned long> sides = XTools::OverrideRedirectWindows(Server());
		if (sides.size() != 4)
			return false;
		int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
		for (unsigned long side : sides) {
			WindowGeometry g;
			if (!XTools::Geometry(Server(), side, &g))
				return false;
			left = std::min(left, g.x);
			top = std::min(top, g.y);
			right = std::max(right, g.x + g.width);
			bottom = std::max(bottom, g.y + g.height);
		}
		*frame = WindowGeometry{left, top, right - left, bottom - top};
		return true;
	}

	// Nothing of a drag is left on the server.
	void ExpectNothingLeft(Probe& probe)
	{
		EXPECT_TRUE(eventually([&] { return !XTools::PointerGrabbed(Server()); }));
		EXPECT_FALSE(XTools::KeyboardGrabbed(Server()));
		EXPECT_TRUE(XTools::OverrideRedirectWindows(Server()).empty());
		EXPECT_EQ(probe.SelectionOwner(), 0u);
		EXPECT_FALSE(probe.HasProperty(fSourceId, "_VISTREL_DRAG_OFFSET"));
	}

	BWindow* fSource = nullptr;
	unsigned long fSourceId = 0;
};

TEST_F(X11DragTest, ADragShowsItsCursorAndAnOutlineOfThePanelUnderThePointer)
{
	StartWithSource();
	XdndProbe target;
	ASSERT_TRUE(target.Open(Server(), kProbeLeft, kProbeTop, 400, 400, false, kMimeType));
	Probe probe(Server());
	ASSERT_TRUE(XTools::MouseMove(Server(), 400, 400));
	std::vector<unsigned long> usual = probe.Cursor();

	PressAndDragTo(kDropX, kDropY);
	EXPECT_NE(probe.Cursor(), usual) << "the pointer kept its shape";
	WindowGeometry outline;
	ASSERT_TRUE(eventually([&] {
		return OutlineOnScreen(&outline) && outline.x == kDropX - kGrabX
			&& outline.y == kDropY - kGrabY;
	})) << "the outline is at "
		<< outline.x << ", " << outline.y;
	EXPECT_EQ(outline.width, 206);
	EXPECT_EQ(outline.height, 107);
	// The outline takes no input: the target under it hears the drag.
	EXPECT_TRUE(ProbeHeard(target, "XdndPosition"));

	ASSERT_TRUE(XTools::MouseUp(Server()));
	EXPECT_TRUE(eventually([&] { return target.CountDrops() == 1; }));
	EXPECT_TRUE(eventually([&] { return probe.Cursor() == usual; }));
	EXPECT_TRUE(XTools::OverrideRedirectWindows(Server()).empty());
	BMessage dropped;
	std::vector<char> data = target.Dropped();
	ASSERT_EQ(dropped.Unflatten(data.data(), (ssize_t)data.size()), B_OK);
	EXPECT_TRUE(payload_is(dropped, 100));
}

struct CancelCase {
	const char* name;
	bool escape;
};

void
PrintTo(const CancelCase& c, std::ostream* out)
{
	*out << c.name;
}

class X11DragCancelTest : public X11DragTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(X11DragCancelTest, CallsTheDragOffAndLeavesNothingBehind)
{
	StartWithSource();
	XdndProbe target;
	ASSERT_TRUE(target.Open(Server(), kProbeLeft, kProbeTop, 400, 400, false, kMimeType));
	Probe probe(Server());
	PressAndDragTo(kDropX, kDropY);
	ASSERT_TRUE(ProbeHeard(target, "XdndPosition"));
	ASSERT_FALSE(XTools::OverrideRedirectWindows(Server()).empty());

	if (GetParam().escape) {
		ASSERT_TRUE(XTools::Key(Server(), "Escape"));
	} else {
		ASSERT_TRUE(XTools::MouseDown(Server(), 3));
		ASSERT_TRUE(XTools::MouseUp(Server(), 3));
	}
	EXPECT_TRUE(ProbeHeard(target, "XdndLeave"));
	ExpectNothingLeft(probe);
	// The release after it drops nothing.
	ASSERT_TRUE(XTools::MouseUp(Server()));
	snooze(200000);
	std::vector<XdndProbe::Note> notes = target.Notes();
	EXPECT_EQ(Count(notes, "XdndDrop"), 0);
	EXPECT_EQ(Count(notes, "XdndEnter"), 1);
	EXPECT_EQ(target.CountDrops(), 0);

	// The next drag starts afresh and drops.
	PressAndDragTo(kDropX, kDropY);
	ASSERT_TRUE(XTools::MouseUp(Server()));
	EXPECT_TRUE(eventually([&] { return target.CountDrops() == 1; }));
	EXPECT_TRUE(eventually([&] { return !XTools::PointerGrabbed(Server()); }));
}

INSTANTIATE_TEST_SUITE_P(Ways, X11DragCancelTest,
	::testing::Values(CancelCase{"Escape", true}, CancelCase{"SecondaryButton", false}),
	case_name<CancelCase>);

TEST_F(X11DragTest, ATargetThatSpeaksThroughAProxyGetsTheDrop)
{
	StartWithSource();
	XdndProbe target;
	ASSERT_TRUE(target.Open(Server(), kProbeLeft, kProbeTop, 400, 400, true, kMimeType));
	PressAndDragTo(kDropX, kDropY);
	ASSERT_TRUE(XTools::MouseUp(Server()));
	// Every message reached the proxy, about the window under the pointer.
	EXPECT_TRUE(eventually([&] { return target.CountDrops() == 1; }));
	std::vector<XdndProbe::Note> notes = target.Notes();
	EXPECT_EQ(Count(notes, "XdndEnter"), 1);
	EXPECT_EQ(Count(notes, "XdndDrop"), 1);
	for (const XdndProbe::Note& note : notes)
		EXPECT_EQ(note.about, target.TargetWindow()) << note.type;
	BMessage dropped;
	std::vector<char> data = target.Dropped();
	ASSERT_EQ(dropped.Unflatten(data.data(), (ssize_t)data.size()), B_OK);
	EXPECT_TRUE(payload_is(dropped, 100));
}

// The outline's pixels: a two-pixel frame of alternating black and white
// pixels, and what lies below it everywhere else, its inside too; on a
// server started with and without -extension SHAPE (Xvfb keeps the
// extension either way; that the frame needs no shape is what XdndSourceTest
// checks with the sides' input shape left out).
class X11OutlineTest : public X11DragTest, public ::testing::WithParamInterface<bool> {
protected:
	void SetUp() override
	{
		if (!GetParam())
			Server().AddArguments({"-extension", "SHAPE"});
		X11DragTest::SetUp();
	}
};

TEST_P(X11OutlineTest, TheOutlineIsATwoPixelFrameThatShowsWhatLiesBelowIt)
{
	StartWithSource();
	XdndProbe target;
	ASSERT_TRUE(target.Open(Server(), kProbeLeft, kProbeTop, 400, 400, false, kMimeType));
	const int left = kDropX - kGrabX, top = kDropY - kGrabY, width = 206, height = 107;
	// What the screen shows there without a drag, a little beyond the
	// outline on every side.
	ASSERT_TRUE(XTools::MouseMove(Server(), 1000, 900));
	snooze(200000);
	std::vector<uint32_t> before, during;
	ASSERT_TRUE(ScreenCapture::Read(Server(), left - 4, top - 4, width + 8, height + 8, &before));

	PressAndDragTo(kDropX, kDropY);
	WindowGeometry outline;
	ASSERT_TRUE(eventually([&] {
		return OutlineOnScreen(&outline) && outline.x == left && outline.y == top;
	}));
	// The pointer sits inside the outline, over the target: it hears of it.
	EXPECT_TRUE(ProbeHeard(target, "XdndPosition"));
	auto shows_outline = [&] {
		if (!ScreenCapture::Read(Server(), left - 4, top - 4, width + 8, height + 8, &during))
			return false;
		for (int y = 0; y < height + 8; y++) {
			for (int x = 0; x < width + 8; x++) {
				int ox = x - 4, oy = y - 4;
				bool inside = ox >= 0 && ox < width && oy >= 0 && oy < height;
				bool onFrame = inside
					&& (ox < 2 || oy < 2 || ox >= width - 2 || oy >= height - 2);
				size_t at = (size_t)y * (width + 8) + x;
				uint32_t want = onFrame ? ((ox + oy) % 2 == 0 ? 0xffffffu : 0u) : before[at];
				// The pointer's own picture is no part of the screen's
				// pixels that XGetImage reads.
				if ((during[at] & 0xffffff) != (want & 0xffffff))
					return false;
			}
		}
		return true;
	};
	EXPECT_TRUE(eventually(shows_outline)) << "the outline's pixels are not a frame";
	if (const char* dir = getenv("VISTREL_SCREENSHOT_DIR")) {
		ScreenCapture::SavePng(Server(),
			std::string(dir) + "/outline-" + (GetParam() ? "shape" : "noshape") + ".png", 0, 0,
			XvfbServer::kWidth, XvfbServer::kHeight);
	}
	ASSERT_TRUE(XTools::MouseUp(Server()));
	EXPECT_TRUE(eventually([&] { return target.CountDrops() == 1; }));
	EXPECT_TRUE(XTools::OverrideRedirectWindows(Server()).empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, X11OutlineTest, ::testing::Values(true, false),
	[](const ::testing::TestParamInfo<bool>& info) {
		return std::string(info.param ? "WithShape" : "WithoutShape");
	});

// A server whose requests hold 4 MB at most, and an archive larger than
// that.
constexpr size_t kLargePayload = 5 * 1024 * 1024;

class X11LargeDragTest : public X11DragTest {
protected:
	void SetUp() override
	{
		Server().AddArguments({"-maxbigreqsize", "1"});
		X11DragTest::SetUp();
	}
};

TEST_F(X11LargeDragTest, AnArchiveLargerThanOneRequestGoesInPartsToAnotherClient)
{
	StartWithSource(kLargePayload);
	XdndProbe target;
	ASSERT_TRUE(target.Open(Server(), kProbeLeft, kProbeTop, 400, 400, false, kMimeType));
	PressAndDragTo(kDropX, kDropY);
	ASSERT_TRUE(XTools::MouseUp(Server()));
	ASSERT_TRUE(eventually([&] { return target.CountDrops() == 1; }, 20000000));
	EXPECT_TRUE(target.CameInParts());
	BMessage dropped;
	std::vector<char> data = target.Dropped();
	ASSERT_EQ(dropped.Unflatten(data.data(), (ssize_t)data.size()), B_OK);
	EXPECT_TRUE(payload_is(dropped, kLargePayload));
	Probe probe(Server());
	ExpectNothingLeft(probe);
}

TEST_F(X11LargeDragTest, AnArchiveLargerThanOneRequestComesInPartsToAWindowOfThisProcess)
{
	StartWithSource(kLargePayload);
	DropWindow* drops = new DropWindow(BRect(kProbeLeft, kProbeTop, kProbeLeft + 399,
		kProbeTop + 399));
	drops->Show();
	ASSERT_TRUE(XTools::WaitForWindow(Server(), "Drops", kBoundMs, nullptr));
	PressAndDragTo(kDropX, kDropY);
	ASSERT_TRUE(XTools::MouseUp(Server()));
	ASSERT_TRUE(eventually([&] { return drops->Drops().size() == 1; }, 20000000));
	EXPECT_TRUE(payload_is(drops->Drops()[0], kLargePayload));
}

} // namespace
