#include "StoreServer.h"

#include <libprefs.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace StoreServer {

namespace {

bool sOwnCode = true;

// Asks the store who serves it. A load that may make nothing is offered by
// the store's own code only: through an add-on it gives B_UNSUPPORTED
// without reaching the add-on. Any other answer (the set missing, found,
// or refused) comes from the store's own code. The handle is the one the
// listings open.
bool
AskOwnCode()
{
	_PREFHandle* handle = nullptr;
	if (PREFInit("prefsctl", &handle) != B_OK)
		return true;
	_PREFSet* set = nullptr;
	status_t status = PREFLoadSetEtc(handle, "settings", true, PREF_LOAD_EXISTING, &set);
	if (status == B_OK)
		PREFDisposeSet(&set);
	PREFShutdown(handle);
	return status != B_UNSUPPORTED;
}

}

void
Settle()
{
	// Standard output goes to standard error's file for the first call, or
	// nowhere when there is no standard error.
	fflush(stdout);
	int saved = dup(STDOUT_FILENO);
	int target = fcntl(STDERR_FILENO, F_GETFD) != -1 ? STDERR_FILENO
													 : open("/dev/null", O_WRONLY | O_CLOEXEC);
	bool moved = target >= 0 && dup2(target, STDOUT_FILENO) >= 0;
	sOwnCode = AskOwnCode();
	fflush(stdout);
	if (saved >= 0) {
		dup2(saved, STDOUT_FILENO);
		close(saved);
	} else if (moved) {
		// Standard output was closed, and stays so.
		close(STDOUT_FILENO);
	}
	if (target > STDERR_FILENO)
		close(target);
}

bool
IsOwnCode()
{
	return sOwnCode;
}

}
