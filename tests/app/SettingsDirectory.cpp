/*
 * Keeps a temporary directory holding one settings file, which WriteEntry creates and SavedFrame
 * parses. Both use the same layout, a native int32 length followed by the flattened message. The
 * constructor can fail and leave fPath empty, so check Path before using the other methods.
 */
#include "SettingsDirectory.h"

#include "Message.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

namespace {

constexpr const char* kAppDirectory = "/_LP_x-vnd.quarnel-Vistrel";
constexpr const char* kSetFile = "/_LP_x-vnd.quarnel-Vistrel/settings";
constexpr const char* kEntryName = "Vistrel";

// A nonzero result stops the walk, so the first entry that cannot be removed ends the cleanup.
int remove_entry(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path);
}

}

SettingsDirectory::SettingsDirectory()
{
	char pattern[] = "/tmp/vistrel-settings-XXXXXX";
	if (mkdtemp(pattern) != nullptr)
		fPath = pattern;
}

SettingsDirectory::~SettingsDirectory()
{
	// FTW_DEPTH visits contents before their directory, which remove needs because it fails on a
	// non-empty one. FTW_PHYS keeps the walk from following symbolic links out of the tree.
	if (!fPath.empty())
		nftw(fPath.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

bool SettingsDirectory::WriteEntry(type_code type, const void* data, ssize_t size)
{
	BMessage settings;
	if (settings.AddData(kEntryName, type, data, size, false) != B_OK)
		return false;
	ssize_t length = settings.FlattenedSize();
	std::vector<char> bytes(sizeof(int32) + (size_t)length);
	int32 header = (int32)length;
	memcpy(bytes.data(), &header, sizeof(header));
	if (settings.Flatten(bytes.data() + sizeof(header), length) != B_OK)
		return false;
	// The result is ignored because the directory may exist from an earlier call; a real failure
	// shows up in fopen.
	mkdir((fPath + kAppDirectory).c_str(), 0755);
	FILE* file = fopen((fPath + kSetFile).c_str(), "wb");
	if (file == nullptr)
		return false;
	bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	// fclose comes first so that the file is closed even after a short write, and its result
	// counts because buffered bytes may be written only then.
	return fclose(file) == 0 && written;
}

bool SettingsDirectory::SavedFrame(BRect* frame) const
{
	FILE* file = fopen((fPath + kSetFile).c_str(), "rb");
	if (file == nullptr)
		return false;
	std::vector<char> bytes;
	char buffer[4096];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
		bytes.insert(bytes.end(), buffer, buffer + got);
	fclose(file);

	int32 length = 0;
	if (bytes.size() < sizeof(length))
		return false;
	memcpy(&length, bytes.data(), sizeof(length));
	BMessage settings;
	// The size check above keeps the subtraction from wrapping. A 30-byte file whose header says
	// 100 is rejected, as only 26 bytes follow the header.
	if (length < 0 || (size_t)length > bytes.size() - sizeof(length)
		|| settings.Unflatten(bytes.data() + sizeof(length), length) != B_OK)
		return false;
	const void* data = nullptr;
	ssize_t size = 0;
	if (settings.FindData(kEntryName, B_RECT_TYPE, &data, &size) != B_OK
		|| size != (ssize_t)sizeof(*frame))
		return false;
	memcpy(frame, data, sizeof(*frame));
	return true;
}
