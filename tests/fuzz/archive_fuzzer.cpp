// Feeds arbitrary bytes to the way a replicant host builds what is dropped
// on it: Unflatten, then instantiate_object() in a headless application
// that holds the program's classes (the eye panel, the eye, the canvas and
// the platform's views). The size words and checksums of the input and of
// the archives nested in it are made right first, so that the mutations
// reach the fields. Whatever comes out must archive itself again into
// a message that flattens, and go away whole; nothing on the way may be
// undefined behaviour, whatever the frames, bounds, counts or nesting of
// the archive.
#include "Archivable.h"
#include "ArchiveHost.h"
#include "Message.h"
#include "MessageFormat.h"
#include "View.h"

#include <stdint.h>

#include <utility>
#include <vector>

namespace {

void
Check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

void
PutWord(char* at, uint32 value)
{
	for (int i = 0; i < 4; i++)
		at[i] = (char)(value >> (8 * i));
}

// Makes a flattened message's size word and checksum right, those of the
// archives nested among its child views first.
void
Seal(char* bytes, size_t size, int depth)
{
	if (size < MessageFormat::kHeaderSize || depth > 32)
		return;
	PutWord(bytes + 8, (uint32)size);
	BMessage scratch;
	std::vector<std::pair<const char*, ssize_t>> children;
	if (scratch.UnflattenSettingAside(bytes, (ssize_t)size, B_ARCHIVE_CHILDREN_FIELD, &children,
			false)
		== B_OK) {
		for (const auto& [child, childSize] : children)
			Seal(bytes + (child - bytes), (size_t)childSize, depth + 1);
	}
	PutWord(bytes + MessageFormat::kChecksumOffset,
		MessageFormat::Checksum(bytes + MessageFormat::kChecksummedOffset,
			size - MessageFormat::kChecksummedOffset));
}

} // namespace

extern "C" int
LLVMFuzzerInitialize(int*, char***)
{
	start_archive_host();
	return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::vector<char> sealed((const char*)data, (const char*)data + size);
	Seal(sealed.data(), sealed.size(), 0);
	BMessage archive;
	if (archive.Unflatten(sealed.data(), (ssize_t)sealed.size()) != B_OK)
		return 0;
	instantiation_usage usage;
	BArchivable* object = instantiate_object(&archive, instantiation_budget(), &usage);
	Check((object != nullptr) == (usage.status == B_OK));
	if (object == nullptr)
		return 0;
	Check(usage.views >= 1 && usage.views <= instantiation_budget().views);

	if (BView* view = dynamic_cast<BView*>(object)) {
		BRect frame = view->Frame();
		Check(BView::IsArchivableFrame(frame));
		(void)view->Bounds();
		(void)view->CountChildren();
	}
	BMessage again;
	if (object->Archive(&again, true) == B_OK) {
		ssize_t flatSize = again.FlattenedSize();
		if (flatSize > 0) {
			std::vector<char> flat((size_t)flatSize);
			Check(again.Flatten(flat.data(), flatSize) == B_OK);
		}
	}
	delete object;
	return 0;
}
