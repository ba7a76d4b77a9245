// Writes a seed corpus for message_fuzzer into the folder named on the
// command line: a few flattened messages that hold every kind of field.
#include "Message.h"
#include "Point.h"
#include "Rect.h"
#include "SeedFile.h"

#include <stdio.h>

#include <string>

int
main(int argc, char** argv)
{
	std::string folder;
	if (!seed_folder(argc, argv, &folder))
		return 2;

	// Only a what code and no fields, the smallest seed here.
	BMessage empty(0x5F515251);

	BMessage settings;
	settings.AddRect("Vistrel", BRect(100, 80, 305, 186));

	BMessage archive(0x41524356);
	archive.AddString("class", "BView");
	// A second value under the same name makes one field with two items.
	archive.AddString("class", "EyeView");
	archive.AddString("add_on", "application/x-vnd.quarnel-Vistrel");
	archive.AddInt32("eyeNum", 2);
	archive.AddRect("bounds", BRect(0, 0, 99, 99));

	BMessage mixed(7);
	mixed.AddInt8("i8", -1);
	// 300 does not fit in one byte, nor 1 << 40 below in four, so the wider items use their upper
	// bytes.
	mixed.AddInt16("i16", 300);
	mixed.AddInt64("i64", 1LL << 40);
	mixed.AddBool("b", true);
	mixed.AddBool("b", false);
	mixed.AddFloat("f", 0.5f);
	mixed.AddDouble("d", 3.25);
	mixed.AddPoint("p", BPoint(1, 2));
	// The false marks the items as not of a fixed size, since this one has three bytes and the
	// next has one.
	mixed.AddData("raw", 0x52415754, "\x01\x02\x03", 3, false);
	mixed.AddData("raw", 0x52415754, "\x04", 1, false);
	// The archive must have all its fields by now, as the nested copy is taken here.
	mixed.AddMessage("nested", &archive);

	// The first failure stops the chain, so later seeds are not written.
	bool ok = write_seed(folder, "empty", empty) && write_seed(folder, "settings", settings)
		&& write_seed(folder, "archive", archive) && write_seed(folder, "mixed", mixed);
	if (!ok) {
		fprintf(stderr, "%s: cannot write the seeds into %s\n", argv[0], folder.c_str());
		return 1;
	}
	return 0;
}
