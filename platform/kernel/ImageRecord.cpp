#include "ImageRecord.h"

#include <dlfcn.h>
#include <string.h>

IdTable<ImageRecord>&
ImageRecord::Table()
{
	// Never destroyed: add-ons stay loaded until the process ends, and
	// their ids may be asked for from static destructors.
	static IdTable<ImageRecord>* table = new IdTable<ImageRecord>;
	return *table;
}

ImageRecord::ImageRecord(image_type type, Key key, const char* path, void* handle,
	const void* linkMap)
	: fType(type)
	, fKey(key)
	, fHandle(handle)
	, fLinkMap(linkMap)
{
	strncpy(fPath, path, sizeof(fPath) - 1);
}

ImageRecord::~ImageRecord()
{
	if (fHandle != nullptr)
		dlclose(fHandle);
}
