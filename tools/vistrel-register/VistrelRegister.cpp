// vistrel-register: writes an entry of the image registry, so that replicant
// hosts find an application's image by its signature.
//
//   vistrel-register [--registry DIR] [--staged-in ROOT] SIGNATURE IMAGE
//
// Without --registry the entry goes into the user's registry. --staged-in
// is for install steps into a staging root: IMAGE is looked for below ROOT
// and registered as IMAGE.
#include "Errors.h"
#include "ImageRegistry.h"

#include <stdio.h>
#include <string.h>

namespace {

int
usage()
{
	fprintf(stderr,
		"usage: vistrel-register [--registry DIR] [--staged-in ROOT] SIGNATURE "
		"IMAGE\n");
	return 2;
}

} // namespace

int
main(int argc, char** argv)
{
	const char* registry = nullptr;
	const char* stagingRoot = nullptr;
	int argument = 1;
	while (argument + 1 < argc && strncmp(argv[argument], "--", 2) == 0) {
		if (strcmp(argv[argument], "--registry") == 0)
			registry = argv[argument + 1];
		else if (strcmp(argv[argument], "--staged-in") == 0)
			stagingRoot = argv[argument + 1];
		else
			return usage();
		argument += 2;
	}
	if (argc - argument != 2)
		return usage();
	const char* signature = argv[argument];
	const char* image = argv[argument + 1];

	status_t status;
	if (registry != nullptr)
		status = ImageRegistry::RegisterIn(registry, signature, image, stagingRoot);
	else if (stagingRoot != nullptr)
		return usage();
	else
		status = ImageRegistry::Register(signature, image);
	if (status != B_OK) {
		fprintf(stderr, "vistrel-register: cannot register %s for %s: %s\n", image, signature,
			strerror_status(status));
		return 1;
	}
	return 0;
}
