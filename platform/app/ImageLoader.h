// The loader of application images for instantiate_object(): when an
// archive's classes are not known in this process, the image that its
// "add_on" signature names in the image registry (ImageRegistry) is loaded
// with load_add_on(), which runs the image's load-time hooks and registers
// its archivable classes, and instantiate_object() looks them up again.
//
// The application object installs Load() with set_add_on_loader() when it
// is made, so every program that hosts replicants has it; a program without
// one calls Install() itself. The class is exported from the platform
// library, though its header is not installed, for the tests that load the
// program's real image through it.
//
// Each signature's image is loaded at most once per process and is never
// unloaded: the objects built from it run its code for as long as they
// live.
//
// Thread rules: any thread may call Load(). One mutex guards the table of
// loaded signatures and is held across the load, so that two threads asking
// for one signature load it once. The mutex is recursive: an image's
// load-time hooks may themselves instantiate an archive of another image.
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_IMAGE_LOADER_H
#define VISTREL_IMAGE_LOADER_H

#include "SupportDefs.h"
#include "image.h"

class VISTREL_EXPORT ImageLoader {
public:
	// B_OK once the signature's image is loaded (now or before). On failure
	// the reason goes to set_add_on_loader_error(): the signature names no
	// entry, no image is registered, no entry or image found can be
	// believed, or the image cannot be loaded. Entries that a later
	// registry served in place of are named on standard error, one line
	// each, with why they were passed over.
	static status_t Load(const char* signature);
	static void Install();

	// The image loaded for the signature, or B_BAD_IMAGE_ID.
	static image_id LoadedImage(const char* signature);
};

#endif
