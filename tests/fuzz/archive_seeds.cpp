// Writes a seed corpus for archive_fuzzer into the folder named on the
// command line: the program's own archives, as its views write them when a
// panel is dragged out (panels of several sizes, a single eye), and a panel
// with another panel among its child views.
#include "ArchiveHost.h"
#include "EyeView.h"
#include "Message.h"
#include "SeedFile.h"
#include "TMy3d.h"

#include <stdio.h>

#include <string>
#include <vector>

namespace {

BMessage
ArchiveOf(const BView& view)
{
	BMessage archive;
	view.Archive(&archive, true);
	return archive;
}

} // namespace

int
main(int argc, char** argv)
{
	std::string folder;
	if (!seed_folder(argc, argv, &folder))
		return 2;
	start_archive_host();

	bool ok = true;
	// The main window's panel, and panels of other counts.
	const struct {
		const char* name;
		BRect frame;
		int32 eyes;
	} panels[] = {
		{"panel-2", BRect(0, 0, 205, 106), 2},
		{"panel-1", BRect(10, 20, 116, 126), 1},
		{"panel-5", BRect(0, 0, 205, 304), 5},
		{"panel-0", BRect(0, 0, 7, 7), 0},
	};
	for (const auto& panel : panels) {
		EyeView view(panel.frame, panel.eyes);
		ok = ok && write_seed(folder, panel.name, ArchiveOf(view));
	}

	TMy3d eye(BRect(99, 0, 198, 99), B_FOLLOW_ALL_SIDES, 100, 100);
	ok = ok && write_seed(folder, "eye", ArchiveOf(eye));

	EyeView outer(BRect(0, 0, 205, 106), 2);
	BMessage nested = ArchiveOf(outer);
	EyeView inner(BRect(0, 0, 106, 106), 1);
	BMessage innerArchive = ArchiveOf(inner);
	nested.AddMessage(B_ARCHIVE_CHILDREN_FIELD, &innerArchive);
	BMessage eyeArchive = ArchiveOf(eye);
	nested.AddMessage(B_ARCHIVE_CHILDREN_FIELD, &eyeArchive);
	ok = ok && write_seed(folder, "panel-with-children", nested);

	if (!ok) {
		fprintf(stderr, "%s: cannot write the seeds into %s\n", argv[0], folder.c_str());
		return 1;
	}
	return 0;
}
