// The program's image as a replicant host meets it: loading it runs its
// load-time hooks (the settings are opened), the eye panel can be rebuilt
// from its archive through the classes the image registers, and unloading
// it runs its unload-time hooks and takes the classes away.
#include "Archivable.h"
#include "Message.h"
#include "ProgramSettings.h"
#include "TemporaryHome.h"
#include "View.h"
#include "image.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

BMessage
panel_archive(int32 eyes)
{
	BMessage archive;
	archive.AddRect("_frame", BRect(0, 0, 205, 106));
	archive.AddInt32("eyeNum", eyes);
	archive.AddString("class", "EyeView");
	archive.AddString("add_on", "application/x-vnd.quarnel-Vistrel");
	return archive;
}

TEST(ProgramImage, AHostThatLoadsTheImageOpensTheSettingsAndRebuildsThePanel)
{
	TemporaryHome home;
	std::string setFile = home.SetPath(kProgramApp, kProgramSet);

	image_id image = load_add_on(VISTREL_IMAGE_PATH);
	ASSERT_GE(image, 0) << "cannot load " << VISTREL_IMAGE_PATH;
	struct stat info;
	EXPECT_EQ(stat(setFile.c_str(), &info), 0) << "the load-time hooks did not open the settings";

	void* instantiate = nullptr;
	EXPECT_EQ(get_image_symbol(image, "_ZN7EyeView11InstantiateEP8BMessage", B_SYMBOL_TYPE_TEXT,
				  &instantiate),
		B_OK);
	EXPECT_NE(instantiate, nullptr);

	BMessage archive = panel_archive(3);
	BView* panel = dynamic_cast<BView*>(instantiate_object(&archive));
	ASSERT_NE(panel, nullptr) << instantiation_error();
	EXPECT_EQ(panel->Frame(), BRect(0, 0, 205, 106));
	// Three eyes and the dragger.
	EXPECT_EQ(panel->CountChildren(), 4);
	delete panel;

	EXPECT_EQ(unload_add_on(image), B_OK);
	EXPECT_EQ(find_instantiation_func("EyeView"), nullptr);
	EXPECT_EQ(find_instantiation_func("TMy3d"), nullptr);
}

}
