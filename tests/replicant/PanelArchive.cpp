/*
 * Builds a panel's archive field by field, then flattens it into bytes that tests can store, drop
 * or compare.
 */
#include "PanelArchive.h"

BMessage
panel_archive(int32 eyeCount, BRect frame, const char* signature)
{
	BMessage archive;
	archive.AddString("_name", "Vistrel");
	archive.AddRect("_frame", frame);
	archive.AddInt32("_resize_mode", 0);
	archive.AddInt32("_flags", 0x24000000);
	archive.AddInt32("eyeNum", eyeCount);
	archive.AddString("class", "EyeView");
	archive.AddString("add_on", signature);
	return archive;
}

std::vector<char>
flat_form(const BMessage& message)
{
	ssize_t size = message.FlattenedSize();
	// A negative size would become a huge allocation in the cast below.
	if (size <= 0)
		return {};
	std::vector<char> bytes((size_t)size);
	if (message.Flatten(bytes.data(), size) != B_OK)
		return {};
	return bytes;
}

std::vector<char>
panel_naming_classes(int32 count)
{
	BMessage archive = panel_archive(2);
	// AddString appends, so the panel's own class would otherwise stay first.
	archive.RemoveName("class");
	for (int32 i = 0; i < count; i++)
		archive.AddString("class", "Decoy");
	// Last of count + 1 names: 100000 decoys make 100001.
	archive.AddString("class", "EyeView");
	return flat_form(archive);
}
