// A client of the installed store, built with nothing but what
// `pkg-config --cflags --libs vistrel-prefs` gives: opens a handle, saves a
// set, and reads it back through a second handle.
#include <Message.h>
#include <libprefs.h>

#include <stdio.h>
#include <string.h>

// Returns the exit code, so that main can report and leave in one statement.
static int
Fail(const char* what, status_t status)
{
	printf("%s failed: %#x\n", what, (unsigned)status);
	return 1;
}

int
main()
{
	_PREFHandle* handle = NULL;
	_PREFSet* set = NULL;
	status_t status = PREFInit("x-vnd.test-client", &handle);
	if (status != B_OK)
		return Fail("PREFInit", status);
	if ((status = PREFLoadSet(handle, "settings", true, &set)) != B_OK)
		return Fail("PREFLoadSet", status);
	// The array's size counts the terminating zero: 21 + 1 = 22 bytes are saved.
	const char greeting[] = "hello from the client";
	if ((status = PREFSetData(set, "greeting", greeting, sizeof(greeting), B_STRING_TYPE)) != B_OK)
		return Fail("PREFSetData", status);
	if ((status = PREFSaveSet(set)) != B_OK)
		return Fail("PREFSaveSet", status);
	// Set and handle are given up before the second PREFInit, so the entry is read through a fresh
	// load.
	PREFDisposeSet(&set);
	PREFShutdown(handle);

	if ((status = PREFInit("x-vnd.test-client", &handle)) != B_OK)
		return Fail("PREFInit again", status);
	if ((status = PREFLoadSet(handle, "settings", true, &set)) != B_OK)
		return Fail("PREFLoadSet again", status);
	const void* data = NULL;
	ssize_t size = 0;
	type_code type = 0;
	if ((status = PREFGetData(set, "greeting", &data, &size, &type)) != B_OK)
		return Fail("PREFGetData", status);
	// The size is checked first, so memcmp stays within greeting.
	if (type != B_STRING_TYPE || size != sizeof(greeting) || memcmp(data, greeting, size) != 0)
		return Fail("read back", B_ERROR);
	const char* text = NULL;
	// Reads the same entry as a string through the set's message.
	if (PREFGetMessage(set)->FindString("greeting", &text) != B_OK)
		return Fail("FindString", B_ERROR);
	// The text belongs to that message, so it is printed before the set is disposed of.
	printf("read back: %s\n", text);
	PREFDisposeSet(&set);
	PREFShutdown(handle);
	return 0;
}
