// Add-on images: shared objects loaded at run time.
//
// load_add_on() opens a shared object with dlopen(), its symbols kept local
// (RTLD_LOCAL) and bound at once (RTLD_NOW), and deep-bound (RTLD_DEEPBIND)
// so that the image's calls to its own functions reach its own code even
// where the program exports functions of the same names. Builds with
// AddressSanitizer or ThreadSanitizer leave RTLD_DEEPBIND out, which those
// sanitizers cannot run with; there an add-on that must call itself is
// linked with -Bsymbolic. A
// bare file name is looked for where dlopen() looks (LD_LIBRARY_PATH, the
// system's library directories). It returns a positive image_id, or
// B_BAD_VALUE (no path), B_ENTRY_NOT_FOUND (no such file), B_IS_A_DIRECTORY,
// B_PERMISSION_DENIED, B_MISSING_LIBRARY (a library it needs is missing),
// B_MISSING_SYMBOL (a symbol it needs is missing), B_NOT_AN_EXECUTABLE (not
// a shared object of this machine) or B_NO_MEMORY.
//
// The running executable and the shared objects loaded by the dynamic
// linker are listed by get_next_image_info() as well, the executable first,
// as B_APP_IMAGE with its real path; libraries are B_LIBRARY_IMAGE, add-ons
// B_ADD_ON_IMAGE, and the kernel's virtual object B_SYSTEM_IMAGE. Each gets
// an id the first time a walk comes across it.
//
// All functions here may be called from any thread. An add-on unloaded in
// one thread stays mapped until calls on it in other threads have returned.
#ifndef VISTREL_IMAGE_H
#define VISTREL_IMAGE_H

#include "OS.h"

typedef int32 image_id;

typedef enum {
	B_APP_IMAGE = 1,
	B_LIBRARY_IMAGE,
	B_ADD_ON_IMAGE,
	B_SYSTEM_IMAGE,
} image_type;

enum {
	B_SYMBOL_TYPE_DATA = 0x1,
	B_SYMBOL_TYPE_TEXT = 0x2,
	B_SYMBOL_TYPE_ANY = 0x5,
};

typedef struct {
	image_id id;
	image_type type;
	int32 sequence;
	int32 init_order;
	void* init_routine;
	void* term_routine;
	int32 device;
	int64 node;
	char name[B_PATH_NAME_LENGTH];
	void* text;
	void* data;
	int32 text_size;
	int32 data_size;
} image_info;

#ifdef __cplusplus
extern "C" {
#endif

VISTREL_EXPORT image_id load_add_on(const char* path);
// B_BAD_IMAGE_ID for an id that is not a loaded add-on.
VISTREL_EXPORT status_t unload_add_on(image_id image);
// The address of the symbol of that name in the image (and in the libraries
// it needs). symbolType B_SYMBOL_TYPE_TEXT wants a function,
// B_SYMBOL_TYPE_DATA a variable. B_MISSING_SYMBOL when there is none of that
// kind, B_BAD_IMAGE_ID for an unknown image.
VISTREL_EXPORT status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location);
// name is the image's path; text and data are its first executable and its
// first writable segment; sequence and init_order are its place in the
// dynamic linker's list; init_routine and term_routine are not filled in.
VISTREL_EXPORT status_t get_image_info(image_id image, image_info* info);
// Walks the images of a team (this process: its id is getpid(), or
// B_CURRENT_TEAM); *cookie starts at 0. B_BAD_TEAM_ID for another team;
// B_BAD_VALUE when no image is left.
VISTREL_EXPORT status_t get_next_image_info(team_id team, int32* cookie, image_info* info);
// The add-on image that holds the address; B_BAD_IMAGE_ID when the address
// lies in no add-on, B_BAD_ADDRESS when it lies in no image at all.
VISTREL_EXPORT image_id find_image_by_address(const void* address);

#ifdef __cplusplus
}
#endif

#endif
