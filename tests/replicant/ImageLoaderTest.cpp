// instantiate_object through the image registry: the program's real image,
// libVistrel.so from the build tree, registered in a registry of the test's
// own and loaded by its signature, rebuilds eye panels from their archives;
// what cannot be found or loaded gives NULL and says why.
#include "Archivable.h"
#include "ImageLoader.h"
#include "ImageRegistry.h"
#include "Message.h"
#include "View.h"

#include "PanelArchive.h"
#include "Files.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kSignature = kVistrelSignature;

// Flattens the message to bytes and reads them into a fresh one, so a test that uses the result
// sees only what survives the flat form, as a receiver of a stored archive would.
BMessage
through_flat_form(const BMessage& message)
{
	std::vector<char> flat = flat_form(message);
	BMessage copy;
	copy.Unflatten(flat.data(), (ssize_t)flat.size());
	return copy;
}

class ImageLoaderTest : public ::testing::Test {
protected:
	// The fixture's members are built before SetUp runs, so fHome is already in place when the
	// registry entry is written. A failed registration ends the test here, before its body.
	void SetUp() override
	{
		ASSERT_EQ(ImageRegistry::Register(kSignature, VISTREL_IMAGE_PATH), B_OK);
		// No application object here, which would install it.
		ImageLoader::Install();
	}

	// googletest builds a new fixture for each test, so registry entries written in one test are
	// not carried over to the next through this member.
	TemporaryHome fHome;
};

TEST_F(ImageLoaderTest, AnArchiveThroughTheFlatFormBuildsAPanelWithTheArchivedEyeCount)
{
	// This has to come before the first instantiate_object, because loading the image is what
	// makes the class findable.
	ASSERT_EQ(find_instantiation_func("EyeView"), nullptr)
		<< "the image must come through the registry, not be linked in";
	BMessage archive = through_flat_form(panel_archive(3, BRect(0, 0, 304, 205)));
	std::unique_ptr<BArchivable> object(instantiate_object(&archive));
	ASSERT_NE(object, nullptr) << instantiation_error();
	BView* panel = dynamic_cast<BView*>(object.get());
	ASSERT_NE(panel, nullptr);
	// Three eyes and the dragger.
	EXPECT_EQ(panel->CountChildren(), 4);
	EXPECT_EQ(panel->Frame(), BRect(0, 0, 304, 205));
	EXPECT_STREQ(panel->Name(), "Vistrel");

	// The panel archives itself again, and that archive, flattened and
	// read back, rebuilds the same panel.
	BMessage again;
	// The archive is deep, so the children are asked for as well as the panel's own fields.
	ASSERT_EQ(panel->Archive(&again, true), B_OK);
	int32 eyeCount = 0;
	EXPECT_EQ(again.FindInt32("eyeNum", &eyeCount), B_OK);
	EXPECT_EQ(eyeCount, 3);
	BMessage read = through_flat_form(again);
	std::unique_ptr<BArchivable> copy(instantiate_object(&read));
	ASSERT_NE(copy, nullptr) << instantiation_error();
	BView* copyPanel = dynamic_cast<BView*>(copy.get());
	ASSERT_NE(copyPanel, nullptr);
	// Still three eyes and one dragger. If the rebuilt panel took children from the deep archive
	// and also made its own, the count would be above 4.
	EXPECT_EQ(copyPanel->CountChildren(), 4);
	EXPECT_EQ(copyPanel->Frame(), panel->Frame());
}

TEST_F(ImageLoaderTest, TheImageIsLoadedOnceAndItsLoadTimeHooksRunInTheHost)
{
	// Nothing has asked for the image yet, and B_BAD_IMAGE_ID is the answer for a signature with
	// no loaded image.
	EXPECT_EQ(ImageLoader::LoadedImage(kSignature), B_BAD_IMAGE_ID);
	BMessage archive = panel_archive(2);
	std::unique_ptr<BArchivable> first(instantiate_object(&archive));
	ASSERT_NE(first, nullptr) << instantiation_error();
	image_id image = ImageLoader::LoadedImage(kSignature);
	EXPECT_GT(image, 0);
	// Loading a signature that is already loaded succeeds. The unchanged image id below shows that
	// neither this call nor the second object brought in another copy.
	EXPECT_EQ(ImageLoader::Load(kSignature), B_OK);
	std::unique_ptr<BArchivable> second(instantiate_object(&archive));
	ASSERT_NE(second, nullptr) << instantiation_error();
	EXPECT_EQ(ImageLoader::LoadedImage(kSignature), image);
	// The image's preferences globals opened the program's store in this
	// process, below the test's settings directory.
	struct stat info;
	EXPECT_EQ(stat((fHome.UserSettings() + "/_LP_x-vnd.quarnel-Vistrel").c_str(), &info), 0);
}

TEST_F(ImageLoaderTest, AnArchiveOfAnotherClassIsRefusedByThePanel)
{
	// This object is built only to get the image loaded, so that the panel's function can be
	// looked up and called directly.
	BMessage archive = panel_archive(2);
	std::unique_ptr<BArchivable> loaded(instantiate_object(&archive));
	ASSERT_NE(loaded, nullptr) << instantiation_error();
	instantiation_func panelInstantiate = find_instantiation_func("EyeView");
	ASSERT_NE(panelInstantiate, nullptr);

	BMessage eyeArchive = panel_archive(2);
	// The old name is removed first because AddString appends: otherwise the message would hold
	// two class values, with the panel's own still first.
	eyeArchive.RemoveName("class");
	eyeArchive.AddString("class", "TMy3d");
	// Calling the function directly skips the lookup by class name, so the NULL comes from the
	// panel's own check of the archive.
	EXPECT_EQ(panelInstantiate(&eyeArchive), nullptr);

	BMessage other = panel_archive(2);
	other.RemoveName("class");
	other.AddString("class", "NotAPanel");
	EXPECT_EQ(panelInstantiate(&other), nullptr);
	// Here the lookup by name fails instead, and the error text names both the class and the
	// signature.
	EXPECT_EQ(instantiate_object(&other), nullptr);
	EXPECT_STREQ(instantiation_error(),
		"no class named NotAPanel in the image for signature application/x-vnd.quarnel-Vistrel");
}

TEST_F(ImageLoaderTest, AStaleUserEntryGivesWayToAGoodInstalledOneAndIsNamed)
{
	// The user's entry names an image that is gone (a build tree removed);
	// the installed registry names the real one.
	std::string name;
	ASSERT_EQ(ImageRegistry::EntryName(kSignature, &name), B_OK);
	std::string stale = fHome.Root() + "/removed-build/libVistrel.so";
	ASSERT_TRUE(WriteFile(fHome.UserRegistry() + "/" + name, stale + "\n"));
	ASSERT_EQ(ImageRegistry::RegisterIn(fHome.InstalledRegistry().c_str(), kSignature,
				  VISTREL_IMAGE_PATH),
		B_OK);

	// Capture covers only the instantiation and ends before the assertions, so their own output
	// stays visible.
	testing::internal::CaptureStderr();
	BMessage archive = panel_archive(2);
	std::unique_ptr<BArchivable> object(instantiate_object(&archive));
	std::string said = testing::internal::GetCapturedStderr();
	ASSERT_NE(object, nullptr) << instantiation_error();
	EXPECT_EQ(dynamic_cast<BView*>(object.get())->CountChildren(), 3);
	EXPECT_NE(said.find("passed over for " + std::string(kSignature) + ": the registry entry "
				  + fHome.UserRegistry() + "/" + name + " names the image " + stale
				  + ", which is missing or not a regular file\n"),
		std::string::npos)
		<< said;
	// One newline means one line in all: the stale entry is reported once and the good one adds
	// nothing.
	EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// One way for instantiation to fail, with a fragment that the reported reason must contain.
struct FailureCase {
	const char* what;
	const char* signature;
	// Written as the signature's registry entry first, unless NULL.
	const char* entryImage;
	const char* reasonPart;
};

TEST_F(ImageLoaderTest, WhatCannotBeFoundOrLoadedGivesNullAndAReason)
{
	std::string notALibrary = fHome.Root() + "/libNotALibrary.so";
	// The file exists and is a regular file, so it gets past the check that stops the missing
	// image and fails only when it is loaded.
	ASSERT_TRUE(WriteFile(notALibrary, "plain text, no ELF"));
	const FailureCase cases[] = {
		{"an unknown signature", "application/x-vnd.test-unknown", nullptr,
			"cannot load the image for signature application/x-vnd.test-unknown: "
			"no image is registered for it"},
		{"a signature that climbs out", "../../../lib/x86_64-linux-gnu/libc.so.6", nullptr,
			"no image is registered for it"},
		{"a file that is no library", "application/x-vnd.test-text", notALibrary.c_str(),
			"cannot be loaded"},
		{"an image that is gone", "application/x-vnd.test-gone", "/nonexistent/libGone.so",
			"is missing or not a regular file"},
	};
	for (const FailureCase& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.entryImage != nullptr) {
			std::string name;
			ASSERT_EQ(ImageRegistry::EntryName(c.signature, &name), B_OK);
			ASSERT_TRUE(WriteFile(fHome.UserRegistry() + "/" + name,
				std::string(c.entryImage) + "\n"));
		}
		BMessage archive = panel_archive(2, kPanelFrame, c.signature);
		// The class is changed to one the panel's image does not supply, so an image loaded by an
		// earlier test cannot satisfy the request and hide the failure.
		archive.RemoveName("class");
		archive.AddString("class", "SomethingElse");
		EXPECT_EQ(instantiate_object(&archive), nullptr);
		std::string reason = instantiation_error();
		EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
		// A failed attempt must leave no image recorded under the signature.
		EXPECT_EQ(ImageLoader::LoadedImage(c.signature), B_BAD_IMAGE_ID);
	}
}

} // namespace
