// The eye view towards the user and the platform: the about box, the quit
// request, a click, archiving, and ending the watcher while the window is
// locked.
#include "EyeFixture.h"

#include "Alert.h"
#include "ArchiveChecks.h"
#include "Message.h"
#include "shape.h"

#include <string>

namespace {

constexpr bigtime_t kBound = 5000000;

using EyeCommandTest = EyeWindowTest;

// Checks the alert on the screen as the about box, and dismisses it.
void
expect_about_box_and_dismiss()
{
	HeadlessDisplay::AlertInfo info;
	ASSERT_TRUE(HeadlessDisplay::WaitForAlert(kBound, &info));
	EXPECT_EQ(info.title, "");
	EXPECT_EQ(info.buttons, std::vector<std::string>{"Okay"});
	// Four lines, each ended: the name, then three of credits.
	ASSERT_EQ(info.text.rfind("Vistrel\n", 0), 0u) << info.text;
	int lines = 0;
	for (char c : info.text)
		lines += c == '\n';
	EXPECT_EQ(lines, 4) << info.text;
	EXPECT_EQ(info.text.back(), '\n');
	EXPECT_EQ(HeadlessDisplay::PressAlertButton(info.alert, 0), B_OK);
	EXPECT_TRUE(eventually([] { return HeadlessDisplay::Alerts().empty(); }));
}

TEST_F(EyeCommandTest, AnAboutRequestOpensTheAboutBox)
{
	TMy3d* eye = AddEye(0, 0, true);
	BMessage about(B_ABOUT_REQUESTED);
	ASSERT_EQ(fWindow->PostMessage(&about, eye), B_OK);
	expect_about_box_and_dismiss();
}

TEST_F(EyeCommandTest, AQuitRequestToAnEyeAsksTheApplicationToQuit)
{
	TMy3d* eye = AddEye(0, 0, true);
	BMessage quit(B_QUIT_REQUESTED);
	ASSERT_EQ(fWindow->PostMessage(&quit, eye), B_OK);
	// The application quits, and with it the window and its eye.
	EXPECT_TRUE(fRunner->WaitForEnd(5000));
	EXPECT_TRUE(HeadlessDisplay::WaitForNoWindows(kBound));
}

TEST_F(EyeCommandTest, AClickOpensTheAboutBoxOnlyOnceTheButtonIsReleased)
{
	AddEye(0, 0, true);
	BPoint onEye(kLeft + 40, kTop + 40);
	ASSERT_EQ(HeadlessDisplay::MouseDown(onEye, B_PRIMARY_MOUSE_BUTTON), B_OK);
	// Held for a while: the eye polls and shows nothing yet.
	snooze(300000);
	EXPECT_TRUE(HeadlessDisplay::Alerts().empty());
	ASSERT_EQ(HeadlessDisplay::MouseUp(onEye), B_OK);
	expect_about_box_and_dismiss();
}

TEST_F(EyeCommandTest, TheArchiveHoldsTheCanvasAndTheSignature)
{
	TMy3d eye(BRect(10, 20, 109, 119), B_FOLLOW_ALL_SIDES, 100, 100);
	BMessage archive;
	ASSERT_EQ(eye.Archive(&archive, false), B_OK);

	const char* addOn = nullptr;
	ASSERT_EQ(archive.FindString("add_on", &addOn), B_OK);
	EXPECT_STREQ(addOn, "application/x-vnd.quarnel-Vistrel");
	EXPECT_TRUE(validate_instantiation(&archive, "TMy3d"));
	int32 size = 0;
	ASSERT_EQ(archive.FindInt32("size_x", &size), B_OK);
	EXPECT_EQ(size, 100);
	ASSERT_EQ(archive.FindInt32("size_y", &size), B_OK);
	EXPECT_EQ(size, 100);
	BRect bounds;
	ASSERT_EQ(archive.FindRect("bounds", &bounds), B_OK);
	EXPECT_EQ(bounds, BRect(0, 0, 99, 99));
	EXPECT_EQ(eye.Archive(nullptr, true), B_BAD_VALUE);
}

TEST_F(EyeCommandTest, InstantiateRebuildsAFreshEyeOnlyFromAnEyesArchive)
{
	TMy3d original(BRect(10, 20, 109, 119), B_FOLLOW_ALL_SIDES, 100, 100);
	original.MainView();
	BMessage archive;
	original.Archive(&archive, true);

	BArchivable* made = TMy3d::Instantiate(&archive);
	TMy3d* copy = dynamic_cast<TMy3d*>(made);
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->Frame(), BRect(10, 20, 109, 119));
	EXPECT_EQ(copy->SizeX(), 100);
	EXPECT_EQ(copy->SizeY(), 100);
	EXPECT_FALSE(copy->IsMainView());
	EXPECT_EQ(copy->Roll(), 0.0f);
	EXPECT_EQ(copy->Pitch(), 0.0f);
	EXPECT_EQ(copy->Yaw(), 0.0f);
	EXPECT_GE(copy->WatcherThread(), 0);
	ASSERT_NE(copy->Shape(), nullptr);
	EXPECT_EQ(copy->Shape()->CountPolys(), 60);
	delete copy;

	expect_instantiation_only_from_its_archive<TMy3d>(&archive, "EyeView", "size_x");
}

TEST_F(EyeCommandTest, DestroyingAnEyeWhoseWatcherWaitsForTheHeldLockEndsPromptly)
{
	TMy3d* eye = new TMy3d(BRect(0, 0, 99, 99), B_FOLLOW_ALL_SIDES, 100, 100);
	eye->MainView();
	ASSERT_TRUE(fWindow->Lock());
	fWindow->AddChild(eye);
	fWindow->Unlock();
	fWindow->Show();
	ASSERT_TRUE(HeadlessDisplay::WaitForWindow("Eyes", kBound));

	// Held for several ticks: the watcher is waiting for the lock.
	ASSERT_TRUE(fWindow->Lock());
	snooze(5 * TMy3d::kTickInterval);
	bigtime_t start = system_time();
	fWindow->RemoveChild(eye);
	delete eye;
	bigtime_t took = system_time() - start;
	fWindow->Unlock();
	// A bound against a hang, far above what the interrupted wait takes.
	EXPECT_LT(took, 2000000) << "the destructor waited " << took << " µs";
}

}
