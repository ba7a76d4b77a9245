#include "ImageLoader.h"

#include "Archivable.h"
#include "Errors.h"
#include "ImageRegistry.h"

#include <errno.h>
#include <stdio.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::recursive_mutex sLoadLock;

// Signature entry names to their images; never freed, so that it outlives
// every static destructor that could still ask.
std::map<std::string, image_id>&
Loaded()
{
	static std::map<std::string, image_id>* loaded = new std::map<std::string, image_id>;
	return *loaded;
}

} // namespace

status_t
ImageLoader::Load(const char* signature)
{
	std::string key;
	status_t status = ImageRegistry::EntryName(signature, &key);
	if (status != B_OK) {
		set_add_on_loader_error("the signature cannot name a registered image");
		return status;
	}

	std::lock_guard<std::recursive_mutex> locked(sLoadLock);
	if (Loaded().count(key) != 0)
		return B_OK;
	std::string path, reason;
	std::vector<std::string> skipped;
	status = ImageRegistry::Find(signature, &path, &reason, &skipped);
	if (status != B_OK) {
		set_add_on_loader_error(reason.c_str());
		return status;
	}
	// A later registry served; the user hears of the entries passed over,
	// which stay as they are.
	for (const std::string& line : skipped)
		fprintf(stderr, "%s: passed over for %s: %s\n", program_invocation_short_name, signature,
			line.c_str());
	image_id image = load_add_on(path.c_str());
	if (image < 0) {
		std::string why = "the image " + path + " cannot be loaded: " + strerror_status(image);
		set_add_on_loader_error(why.c_str());
		return image;
	}
	Loaded()[key] = image;
	return B_OK;
}

void
ImageLoader::Install()
{
	set_add_on_loader(&ImageLoader::Load);
}

image_id
ImageLoader::LoadedImage(const char* signature)
{
	std::string key;
	if (ImageRegistry::EntryName(signature, &key) != B_OK)
		return B_BAD_IMAGE_ID;
	std::lock_guard<std::recursive_mutex> locked(sLoadLock);
	auto found = Loaded().find(key);
	return found != Loaded().end() ? found->second : B_BAD_IMAGE_ID;
}
