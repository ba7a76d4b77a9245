// The kernel kit's record of one image: an add-on that load_add_on() opened,
// or an object the dynamic linker loaded (the executable, a library) that
// get_next_image_info() came across.
//
// Thread rules: records are immutable once made and live in the table
// Table(), held by std::shared_ptr; any thread may use one it found. An
// add-on's handle is closed by the destructor, when the last holder lets go,
// so that unload_add_on() in one thread cannot pull the image from under a
// get_image_symbol() in another. The dynamic linker's own lock is never
// taken with the table's held.
#ifndef VISTREL_IMAGE_RECORD_H
#define VISTREL_IMAGE_RECORD_H

#include "IdTable.h"
#include "image.h"

#include <stdint.h>

class ImageRecord {
public:
	static IdTable<ImageRecord>& Table();

	// What identifies a loaded object across walks of the linker's list:
	// its load bias and where its program headers are mapped.
	struct Key {
		uintptr_t base = 0;
		const void* programHeaders = nullptr;

		bool operator==(const Key&) const = default;
	};

	// handle is the dlopen() handle of an add-on (nullptr for others);
	// linkMap is the linker's entry for it.
	ImageRecord(image_type type, Key key, const char* path, void* handle, const void* linkMap);
	~ImageRecord();

	image_type Type() const { return fType; }
	const Key& GetKey() const { return fKey; }
	const char* Path() const { return fPath; }
	void* Handle() const { return fHandle; }
	const void* LinkMap() const { return fLinkMap; }

	ImageRecord(const ImageRecord&) = delete;
	ImageRecord& operator=(const ImageRecord&) = delete;

private:
	const image_type fType;
	const Key fKey;
	char fPath[B_PATH_NAME_LENGTH] = {};
	void* const fHandle;
	const void* const fLinkMap;
};

#endif
