// The image calls of the kernel kit, over dlopen() and the dynamic linker's
// list of loaded objects.
#include "ImageRecord.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <tuple>

namespace {

// Add-ons keep their symbols to themselves (RTLD_LOCAL), and their calls to
// their own functions must reach their own code even where the program
// exports functions of the same names (an external preferences add-on
// offers the very entry points of the program's own store). RTLD_DEEPBIND
// gives an add-on its own definitions first. The address and thread
// sanitizers cannot work with it: a deep-bound add-on would bypass their
// interceptors of malloc() and the like, so their runtimes refuse such a
// dlopen() and end the program. Under either the flag is left out, and an
// add-on that must call itself is linked with -Bsymbolic (or gives those
// functions protected visibility) instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VISTREL_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VISTREL_SANITIZER_RUNTIME 1
#endif
#endif

#ifdef VISTREL_SANITIZER_RUNTIME
constexpr int kAddOnFlags = RTLD_NOW | RTLD_LOCAL;
#else
constexpr int kAddOnFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

// One object of the dynamic linker's list, copied out of the walk.
struct LoadedObject {
	ImageRecord::Key key;
	int32 index = 0;
	char name[B_PATH_NAME_LENGTH] = {};
	void* text = nullptr;
	int32 textSize = 0;
	void* data = nullptr;
	int32 dataSize = 0;
};

// Walks the linker's list, the executable first, until visit(object) gives
// true; tells whether it did. visit runs under the linker's lock and must
// take no lock of the kit.
template<typename Visit>
bool
WalkLoadedObjects(Visit visit)
{
	struct Walk {
		Visit* visit;
		int32 index = 0;
	} walk{&visit};

	auto step = [](dl_phdr_info* info, size_t, void* data) -> int {
		Walk* state = static_cast<Walk*>(data);
		LoadedObject object;
		object.key = {uintptr_t(info->dlpi_addr), info->dlpi_phdr};
		object.index = state->index++;
		if (info->dlpi_name != nullptr)
			strncpy(object.name, info->dlpi_name, sizeof(object.name) - 1);
		for (ElfW(Half) i = 0; i < info->dlpi_phnum; i++) {
			const ElfW(Phdr)& header = info->dlpi_phdr[i];
			if (header.p_type != PT_LOAD)
				continue;
			void* start = reinterpret_cast<void*>(info->dlpi_addr + header.p_vaddr);
			int32 size = int32(std::min<ElfW(Xword)>(header.p_memsz, INT32_MAX));
			if ((header.p_flags & PF_X) != 0 && object.text == nullptr) {
				object.text = start;
				object.textSize = size;
			} else if ((header.p_flags & PF_W) != 0 && object.data == nullptr) {
				object.data = start;
				object.dataSize = size;
			}
		}
		return (*state->visit)(object) ? 1 : 0;
	};
	return dl_iterate_phdr(step, &walk) != 0;
}

bool
FindLoadedObject(const ImageRecord::Key& key, LoadedObject* found)
{
	return WalkLoadedObjects([&](const LoadedObject& object) {
		if (!(object.key == key))
			return false;
		*found = object;
		return true;
	});
}

// Serialises the registering of objects that walks come across, so that
// two walks at once give one object one id.
pthread_mutex_t sRegisterLock = PTHREAD_MUTEX_INITIALIZER;

std::shared_ptr<ImageRecord>
MakeRecord(image_type type, ImageRecord::Key key, const char* path, void* handle,
	const void* linkMap)
{
	try {
		return std::make_shared<ImageRecord>(type, key, path, handle, linkMap);
	} catch (const std::bad_alloc&) {
		return nullptr;
	}
}

// The id of the loaded object, registering it if no record names it yet:
// an add-on record if there is one, else one of its own type.
image_id
IdForObject(const LoadedObject& object, image_type* type, char* path)
{
	if (object.index == 0) {
		*type = B_APP_IMAGE;
		// The linker names the executable "", its real path is wanted.
		if (realpath("/proc/self/exe", path) == nullptr)
			memcpy(path, object.name, sizeof(object.name));
	} else {
		*type = strchr(object.name, '/') != nullptr ? B_LIBRARY_IMAGE : B_SYSTEM_IMAGE;
		memcpy(path, object.name, sizeof(object.name));
	}

	pthread_mutex_lock(&sRegisterLock);
	IdTable<ImageRecord>& table = ImageRecord::Table();
	auto [id, record] = table.FindFirst([&](const ImageRecord& candidate) {
		return candidate.Type() == B_ADD_ON_IMAGE && candidate.GetKey() == object.key;
	});
	if (record == nullptr) {
		std::tie(id, record) = table.FindFirst([&](const ImageRecord& candidate) {
			return candidate.GetKey() == object.key;
		});
	}
	if (record == nullptr && id >= 0) {
		std::shared_ptr<ImageRecord> made = MakeRecord(*type, object.key, path, nullptr, nullptr);
		id = made != nullptr ? table.Add([&](image_id) { return made; }) : B_NO_MEMORY;
	} else if (record != nullptr) {
		*type = record->Type();
	}
	pthread_mutex_unlock(&sRegisterLock);
	return id;
}

void
FillInfo(image_id id, image_type type, const char* path, const LoadedObject& object,
	image_info* info)
{
	*info = image_info{};
	info->id = id;
	info->type = type;
	info->sequence = object.index;
	info->init_order = object.index;
	strncpy(info->name, path, sizeof(info->name) - 1);
	info->text = object.text;
	info->text_size = object.textSize;
	info->data = object.data;
	info->data_size = object.dataSize;
	struct stat status;
	if (path[0] == '/' && stat(path, &status) == 0) {
		info->device = int32(status.st_dev);
		info->node = int64(status.st_ino);
	}
}

// The status for a dlopen() that failed, from what can be told about the
// file and from the linker's message.
status_t
LoadFailure(const char* path, const char* message)
{
	bool isPath = strchr(path, '/') != nullptr;
	if (isPath) {
		struct stat status;
		if (stat(path, &status) != 0)
			return status_from_errno(errno);
		if (S_ISDIR(status.st_mode))
			return B_IS_A_DIRECTORY;
		if (access(path, R_OK) != 0)
			return status_from_errno(errno);
	}
	if (message == nullptr)
		return B_ERROR;
	if (strstr(message, "undefined symbol") != nullptr)
		return B_MISSING_SYMBOL;
	if (strstr(message, "cannot open shared object file") != nullptr) {
		// The linker names the object it could not find first: the add-on
		// itself, or one of the libraries it needs.
		size_t length = strlen(path);
		if (!isPath && strncmp(message, path, length) == 0 && message[length] == ':')
			return B_ENTRY_NOT_FOUND;
		return B_MISSING_LIBRARY;
	}
	return B_NOT_AN_EXECUTABLE;
}

// Whether the symbol at the address is of the kind asked for; true when the
// linker cannot tell.
bool
SymbolHasType(void* address, int32 symbolType)
{
	if (symbolType == B_SYMBOL_TYPE_ANY)
		return true;
	Dl_info where;
	void* entry = nullptr;
	if (dladdr1(address, &where, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr)
		return true;
	const ElfW(Sym)* symbol = static_cast<const ElfW(Sym)*>(entry);
	unsigned kind = ELF64_ST_TYPE(symbol->st_info);
	bool text = kind == STT_FUNC || kind == STT_GNU_IFUNC;
	if (symbolType == B_SYMBOL_TYPE_TEXT)
		return text;
	if (symbolType == B_SYMBOL_TYPE_DATA)
		return !text;
	return true;
}

} // namespace

extern "C" image_id
load_add_on(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	dlerror();
	void* handle = dlopen(path, kAddOnFlags);
	if (handle == nullptr)
		return LoadFailure(path, dlerror());

	link_map* map = nullptr;
	LoadedObject object;
	if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr
		|| !WalkLoadedObjects([&](const LoadedObject& candidate) {
			   if (candidate.key.base != uintptr_t(map->l_addr)
				   || strcmp(candidate.name, map->l_name) != 0)
				   return false;
			   object = candidate;
			   return true;
		   })) {
		dlclose(handle);
		return B_ERROR;
	}

	// From here the record owns the handle and closes it if it is dropped.
	std::shared_ptr<ImageRecord> record = MakeRecord(B_ADD_ON_IMAGE, object.key, map->l_name,
		handle, map);
	if (record == nullptr) {
		dlclose(handle);
		return B_NO_MEMORY;
	}
	return ImageRecord::Table().Add([&](image_id) { return record; });
}

extern "C" status_t
unload_add_on(image_id id)
{
	std::shared_ptr<ImageRecord> record = ImageRecord::Table().Find(id);
	if (record == nullptr || record->Type() != B_ADD_ON_IMAGE)
		return B_BAD_IMAGE_ID;
	if (ImageRecord::Table().Remove(id) == nullptr)
		return B_BAD_IMAGE_ID;
	// The handle closes when the last caller still using the record lets go.
	return B_OK;
}

extern "C" status_t
get_image_symbol(image_id id, const char* name, int32 symbolType, void** location)
{
	if (name == nullptr || location == nullptr)
		return B_BAD_VALUE;
	std::shared_ptr<ImageRecord> record = ImageRecord::Table().Find(id);
	if (record == nullptr)
		return B_BAD_IMAGE_ID;

	// An image the linker loaded is looked up through a handle of its own;
	// for the executable that is the program's whole scope.
	void* handle = record->Handle();
	bool opened = false;
	if (handle == nullptr) {
		handle = record->Type() == B_APP_IMAGE ? dlopen(nullptr, RTLD_LAZY)
											   : dlopen(record->Path(), RTLD_LAZY | RTLD_NOLOAD);
		if (handle == nullptr)
			return B_BAD_IMAGE_ID;
		opened = true;
	}
	dlerror();
	void* symbol = dlsym(handle, name);
	status_t result = B_OK;
	if (dlerror() != nullptr || !SymbolHasType(symbol, symbolType))
		result = B_MISSING_SYMBOL;
	else
		*location = symbol;
	if (opened)
		dlclose(handle);
	return result;
}

extern "C" status_t
get_image_info(image_id id, image_info* info)
{
	if (info == nullptr)
		return B_BAD_VALUE;
	std::shared_ptr<ImageRecord> record = ImageRecord::Table().Find(id);
	if (record == nullptr)
		return B_BAD_IMAGE_ID;
	LoadedObject object;
	if (!FindLoadedObject(record->GetKey(), &object)) {
		// A library someone else closed; its id goes with it.
		ImageRecord::Table().Remove(id);
		return B_BAD_IMAGE_ID;
	}
	FillInfo(id, record->Type(), record->Path(), object, info);
	return B_OK;
}

extern "C" status_t
get_next_image_info(team_id team, int32* cookie, image_info* info)
{
	if (team != B_CURRENT_TEAM && team != getpid())
		return B_BAD_TEAM_ID;
	if (cookie == nullptr || info == nullptr || *cookie < 0)
		return B_BAD_VALUE;
	LoadedObject object;
	bool found = WalkLoadedObjects([&](const LoadedObject& candidate) {
		if (candidate.index != *cookie)
			return false;
		object = candidate;
		return true;
	});
	if (!found)
		return B_BAD_VALUE;

	image_type type;
	char path[B_PATH_NAME_LENGTH] = {};
	image_id id = IdForObject(object, &type, path);
	if (id < 0)
		return id;
	FillInfo(id, type, path, object, info);
	(*cookie)++;
	return B_OK;
}

extern "C" image_id
find_image_by_address(const void* address)
{
	if (address == nullptr)
		return B_BAD_VALUE;
	Dl_info where;
	link_map* map = nullptr;
	if (dladdr1(address, &where, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0
		|| map == nullptr)
		return B_BAD_ADDRESS;
	auto [id, record] = ImageRecord::Table().FindFirst([&](const ImageRecord& candidate) {
		return candidate.Type() == B_ADD_ON_IMAGE && candidate.LinkMap() == map;
	});
	if (record == nullptr)
		return id < 0 ? id : B_BAD_IMAGE_ID;
	return id;
}
