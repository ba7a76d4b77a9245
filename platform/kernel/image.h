// Add-on images: shared objects loaded at run time.
//
// load_add_on() opens a shared object with its own symbols kept local, so
// that the image's calls to its own functions reach its own code; it returns a
// positive image_id or a negative status. The running executable and the
// shared objects loaded by the dynamic linker are listed by
// get_next_image_info() as well, the executable as B_APP_IMAGE with its real
// path.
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

image_id load_add_on(const char* path);
status_t unload_add_on(image_id image);
status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location);
status_t get_image_info(image_id image, image_info* info);
// Walks the images of a team (this process: its id is getpid()); *cookie
// starts at 0. Returns B_BAD_VALUE when no image is left.
status_t get_next_image_info(team_id team, int32* cookie, image_info* info);
// The add-on image whose code contains the address, or a negative status.
image_id find_image_by_address(const void* address);

#ifdef __cplusplus
}
#endif

#endif
