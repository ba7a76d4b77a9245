// Forwarding to an external preferences add-on named "libprefs.so".
//
// The first call of any entry point decides, once for the process, who
// serves the store: an add-on found under the bare name, or else through the
// ':'-separated list in "LIBRARY_PATH", whose elements may begin with "%A/"
// for the directory of the running application; if one is found and all 22
// entry points resolve in it, every call goes to it from then on. Otherwise
// the store's own code serves every call.
//
// The store never forwards to itself. An add-on whose entry points resolve
// to our own functions (our library installed or linked under the add-on's
// name, or an add-on that merely re-exports us) and an add-on that offers
// our own extension, PREFLoadSetEtc, beside its entry points (a copy or
// another build of our library) are not used: calls handed to them would
// come back here or start a second store beside this one.
//
// Thread rules: fCallbacks.fImage is 0 until the decision is made and is then
// written once, with release order, after the table; the gate reads it with
// acquire order and reads the table only when it is positive. The decision
// itself is made under sDecisionLock, so that threads that make their first
// call at the same moment wait for one search. A call that reaches the gate
// on the deciding thread while it searches (an add-on's initialiser calling
// the store) is served by the store's own code.
#include "PrefsPrivate.h"

#include <SearchPath.h>

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

_PREFCallbacks fCallbacks;

static const char kAddOnName[] = "libprefs.so";
static const char kSearchPathVariable[] = "LIBRARY_PATH";
static const size_t kAppDirBufferSize = 1024;
static const size_t kPlainElementExtra = 40;

static pthread_mutex_t sDecisionLock = PTHREAD_MUTEX_INITIALIZER;
static thread_local bool sDeciding = false;

// The directory of the running application, with its final '/', into a
// buffer of kAppDirBufferSize bytes.
static status_t
_PREFApplicationDirectory(char* buffer)
{
	thread_info thread;
	status_t status = get_thread_info(find_thread(NULL), &thread);
	if (status != B_OK)
		return status;
	int32 cookie = 0;
	image_info image;
	while (get_next_image_info(thread.team, &cookie, &image) == B_OK) {
		if (image.type != B_APP_IMAGE)
			continue;
		size_t length = strnlen(image.name, kAppDirBufferSize - 2);
		memcpy(buffer, image.name, length);
		buffer[length] = '\0';
		char* slash = strrchr(buffer, '/');
		if (slash == NULL)
			return B_ERROR;
		slash[1] = '\0';
		return B_OK;
	}
	return B_ERROR;
}

// The add-on's path for one element of the search list. B_OK with *path
// null skips the element; any other status ends the search.
//
// Only absolute paths are searched, as the dynamic loader's secure mode
// does: an element that is not one (other than the empty element, the root
// directory) would have the store load and run whatever the current
// directory holds under that name.
static status_t
_PREFElementPath(const SearchPath::Element& element, char** path)
{
	*path = NULL;
	bool appDirectory = element.fKind == SearchPath::kBelowApplication;
	if (element.fKind == SearchPath::kRelative)
		return B_OK;
	if (appDirectory) {
		char* buffer = (char*)malloc(kAppDirBufferSize);
		if (buffer == NULL)
			return B_NO_MEMORY;
		status_t status = _PREFApplicationDirectory(buffer);
		errno = status;
		if (status != B_OK) {
			free(buffer);
			return status;
		}
		// The element is appended from its '/' on, so the join has two
		// slashes, which the file system reads as one. An element that would
		// not fit the buffer names no file that the store could load, and a
		// directory that is not absolute none that it should.
		std::string_view rest = element.fText.substr(2);
		size_t length = strlen(buffer);
		if (buffer[0] != '/'
			|| length + rest.size() + 1 + strlen(kAddOnName) + 1 > kAppDirBufferSize) {
			free(buffer);
			return B_OK;
		}
		memcpy(buffer + length, rest.data(), rest.size());
		buffer[length + rest.size()] = '\0';
		*path = buffer;
	} else {
		char* buffer = (char*)malloc(element.fText.size() + kPlainElementExtra);
		if (buffer == NULL)
			return B_NO_MEMORY;
		memcpy(buffer, element.fText.data(), element.fText.size());
		buffer[element.fText.size()] = '\0';
		*path = buffer;
	}
	strcat(*path, "/");
	strcat(*path, kAddOnName);
	return B_OK;
}

// Loads the add-on: by its bare name, then through the search list. Gives
// the image, or the last failed load's error.
static image_id
_PREFFindAddOn(void)
{
	image_id image = load_add_on(kAddOnName);
	if (image > 0)
		return image;
	const char* value = getenv(kSearchPathVariable);
	if (value == NULL)
		return image;

	SearchPath list(value);
	SearchPath::Element element;
	while (list.GetNext(&element)) {
		char* path;
		if (_PREFElementPath(element, &path) != B_OK)
			break;
		if (path != NULL) {
			image = load_add_on(path);
			free(path);
			if (image > 0)
				break;
		}
	}
	return image;
}

// Our own entry points beside the add-on's fields of the same names, in the
// order in which they are resolved.
struct _PREFEntryPoint {
	const char* fName;
	void** fField;
	void* fOwn;
};

#define PREF_ENTRY(name) \
	{ \
#name, reinterpret_cast < void**>(&fCallbacks.name), reinterpret_cast < void*>(&name) \
	}

static const _PREFEntryPoint kEntryPoints[] = {
	PREF_ENTRY(PREFVersion),
	PREF_ENTRY(PREFInit),
	PREF_ENTRY(PREFShutdown),
	PREF_ENTRY(PREFLoadSet),
	PREF_ENTRY(PREFSaveSet),
	PREF_ENTRY(PREFReloadSet),
	PREF_ENTRY(PREFDisposeSet),
	PREF_ENTRY(PREFSetData),
	PREF_ENTRY(PREFDelete),
	PREF_ENTRY(PREFGetData),
	PREF_ENTRY(PREFGetMessage),
	PREF_ENTRY(PREFListApplications),
	PREF_ENTRY(PREFDisposeApplicationCookie),
	PREF_ENTRY(PREFListSets),
	PREF_ENTRY(PREFDisposeSetCookie),
	PREF_ENTRY(PREFBeginTransaction),
	PREF_ENTRY(PREFEndTransaction),
	PREF_ENTRY(PREFListen),
	PREF_ENTRY(PREFListData),
	PREF_ENTRY(PREFDisposeDataCookie),
	PREF_ENTRY(PREFRemoveApp),
	PREF_ENTRY(PREFRemoveSet),
};

#undef PREF_ENTRY

// Fills the table; the first name that does not resolve is printed.
static status_t
_PREFResolve(image_id image)
{
	for (const _PREFEntryPoint& entry : kEntryPoints) {
		status_t status = get_image_symbol(image, entry.fName, B_SYMBOL_TYPE_TEXT, entry.fField);
		if (status != B_OK) {
			puts(entry.fName);
			return status;
		}
	}
	return B_OK;
}

static bool
_PREFSameObject(const void* first, const void* second)
{
	Dl_info firstInfo;
	Dl_info secondInfo;
	return dladdr(first, &firstInfo) != 0 && dladdr(second, &secondInfo) != 0
		&& firstInfo.dli_fbase == secondInfo.dli_fbase;
}

static bool
_PREFIsOwnStore(image_id image)
{
	for (const _PREFEntryPoint& entry : kEntryPoints) {
		if (*entry.fField == entry.fOwn)
			return true;
	}
	void* extension = NULL;
	return get_image_symbol(image, "PREFLoadSetEtc", B_SYMBOL_TYPE_TEXT, &extension) == B_OK
		&& _PREFSameObject(extension, reinterpret_cast<void*>(fCallbacks.PREFInit));
}

// Gives the image to forward to, or a negative status when the store's own
// code serves. The add-on stays loaded either way.
static image_id
_PREFDecide(void)
{
	image_id image = _PREFFindAddOn();
	if (image <= 0)
		return image < 0 ? image : B_ERROR;
	status_t status = _PREFResolve(image);
	if (status != B_OK)
		return status < 0 ? status : B_ERROR;
	if (_PREFIsOwnStore(image))
		return B_ERROR;
	return image;
}

status_t
_PREFLoadCallbacks(void)
{
	image_id image = __atomic_load_n(&fCallbacks.fImage, __ATOMIC_ACQUIRE);
	if (image > 0)
		return B_OK;
	if (image < 0)
		return image;
	if (sDeciding)
		return B_ERROR;

	pthread_mutex_lock(&sDecisionLock);
	image = __atomic_load_n(&fCallbacks.fImage, __ATOMIC_ACQUIRE);
	if (image == 0) {
		sDeciding = true;
		image = _PREFDecide();
		sDeciding = false;
		__atomic_store_n(&fCallbacks.fImage, image, __ATOMIC_RELEASE);
	}
	pthread_mutex_unlock(&sDecisionLock);
	return image > 0 ? B_OK : image;
}
