// Child-process driver of the listening tests: another process that saves
// a set, the way a running program does (begin, reload, change, save, end).
//
//   prefs_save_driver APP SET NAME VALUE   stores VALUE as a 'LONG' entry
#include "libprefs.h"

#include <stdio.h>
#include <stdlib.h>

int
main(int argc, char** argv)
{
	if (argc != 5) {
		fputs("usage: prefs_save_driver APP SET NAME VALUE\n", stderr);
		return 2;
	}
	_PREFHandle* handle = nullptr;
	_PREFSet* set = nullptr;
	_PREFTransaction* transaction = nullptr;
	if (PREFInit(argv[1], &handle) != B_OK || PREFLoadSet(handle, argv[2], true, &set) != B_OK
		|| PREFBeginTransaction(set, &transaction) != B_OK) {
		fputs("prefs_save_driver: cannot open the set\n", stderr);
		return 1;
	}
	PREFReloadSet(set);
	int32 value = atoi(argv[4]);
	status_t status = PREFSetData(set, argv[3], &value, sizeof(value), B_INT32_TYPE);
	if (status == B_OK)
		status = PREFSaveSet(set);
	PREFEndTransaction(transaction);
	PREFDisposeSet(&set);
	PREFShutdown(handle);
	return status == B_OK ? 0 : 1;
}
