/*
 * A C client of the installed store, built with -std=c11 and nothing but
 * what `pkg-config --cflags --libs vistrel-prefs` gives: the header must be
 * C, and the calls must refuse what a C caller can get wrong.
 */
#include <libprefs.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

/* Counts a mismatch and goes on, so one run reports every call that answered wrongly; main turns
   the count into its exit code. */
static void
expect(const char* what, status_t got, status_t wanted)
{
	if (got != wanted) {
		printf("%s: %#x, wanted %#x\n", what, (unsigned)got, (unsigned)wanted);
		failures++;
	}
}

int
main(void)
{
	_PREFHandle* handle = NULL;
	_PREFSet* set = NULL;
	const bool user = true;
	expect("PREFInit", PREFInit("x-vnd.test-c-client", &handle), B_OK);
	/* Must come before the plain load, which makes the set. It also needs settings in which no
	   earlier run has saved this set. */
	expect("PREFLoadSetEtc of a missing set",
		PREFLoadSetEtc(handle, "settings", user, PREF_LOAD_EXISTING, &set), B_ENTRY_NOT_FOUND);
	expect("PREFLoadSet", PREFLoadSet(handle, "settings", user, &set), B_OK);
	if (set == NULL)
		return 1;

	/* sizeof includes the terminating zero, so 12 + 1 = 13 bytes are stored and compared. */
	const char greeting[] = "hello from C";
	expect("PREFSetData", PREFSetData(set, "greeting", greeting, sizeof(greeting), B_STRING_TYPE),
		B_OK);
	expect("PREFSaveSet", PREFSaveSet(set), B_OK);
	expect("PREFReloadSet", PREFReloadSet(set), B_OK);

	const void* data = NULL;
	ssize_t size = 0;
	type_code type = 0;
	expect("PREFGetData", PREFGetData(set, "greeting", &data, &size, &type), B_OK);
	/* The order protects memcmp: had the get failed, type would still be 0 and the null data would
	   not be read. */
	if (type != B_STRING_TYPE || size != (ssize_t)sizeof(greeting)
		|| memcmp(data, greeting, sizeof(greeting)) != 0) {
		puts("read back: wrong entry");
		failures++;
	}
	/* Each of these three calls leaves out a different output pointer. */
	expect("PREFGetData without data", PREFGetData(set, "greeting", NULL, &size, &type),
		B_BAD_VALUE);
	expect("PREFGetData without size", PREFGetData(set, "greeting", &data, NULL, &type),
		B_BAD_VALUE);
	expect("PREFGetData without type", PREFGetData(set, "greeting", &data, &size, NULL),
		B_BAD_VALUE);
	expect("PREFSaveSet of no set", PREFSaveSet(NULL), B_BAD_VALUE);
	expect("PREFReloadSet of no set", PREFReloadSet(NULL), B_BAD_VALUE);

	expect("PREFDisposeSet", PREFDisposeSet(&set), B_OK);
	expect("PREFShutdown", PREFShutdown(handle), B_OK);
	/* The set is gone by now, so data is only compared with NULL, not read. */
	if (failures == 0)
		printf("C client: %s\n", (const char*)data != NULL ? "ok" : "no data");
	return failures == 0 ? 0 : 1;
}
