/* Builds with nothing but pkg-config's vistrel-prefs, as C: stores a number
 * in a set of its own, saves it, reads it back from the file in a second
 * handle and says what it read. */
#include <libprefs.h>

#include <stdio.h>

int
main(void)
{
	_PREFHandle* handle = NULL;
	_PREFSet* set = NULL;
	int32 answer = 42;
	status_t status = PREFInit("x-vnd.test-PrefsClient", &handle);
	if (status == B_OK)
		status = PREFLoadSet(handle, "settings", true, &set);
	if (status == B_OK)
		status = PREFSetData(set, "answer", &answer, sizeof(answer), B_INT32_TYPE);
	if (status == B_OK)
		status = PREFSaveSet(set);
	if (set != NULL)
		PREFDisposeSet(&set);
	if (handle != NULL)
		PREFShutdown(handle);
	if (status != B_OK) {
		printf("cannot store the answer: %d\n", (int)status);
		return 1;
	}

	const void* data = NULL;
	ssize_t size = 0;
	type_code type = 0;
	handle = NULL;
	status = PREFInit("x-vnd.test-PrefsClient", &handle);
	if (status == B_OK)
		status = PREFLoadSet(handle, "settings", true, &set);
	if (status == B_OK)
		status = PREFGetData(set, "answer", &data, &size, &type);
	int32 stored = status == B_OK && size == sizeof(int32) && type == B_INT32_TYPE
		? *(const int32*)data
		: -1;
	if (set != NULL)
		PREFDisposeSet(&set);
	if (handle != NULL)
		PREFShutdown(handle);
	int32 first = 0, second = 0;
	const char* version = PREFVersion(&first, &second);
	printf("answer %d, store %s\n", (int)stored, version != NULL ? version : "(none)");
	return stored == 42 ? 0 : 1;
}
