// Child-process driver of the flagged load under forwarding: the decision
// to forward is made once per process. Prints one line per call: the
// status, and whether a set was handed out.
#include "PrefsPrivate.h"

#include <stdio.h>

static void
Load(const char* what, _PREFHandle* handle, uint32 flags)
{
	_PREFSet* set = reinterpret_cast<_PREFSet*>(0x1);
	status_t status = PREFLoadSetEtc(handle, "probe", true, flags, &set);
	printf("%s %d %s\n", what, (int)status, set == nullptr ? "none" : "set");
}

int
main()
{
	_PREFHandle* handle = nullptr;
	printf("init %d\n", (int)PREFInit("x-vnd.test-LoadEtc", &handle));
	Load("plain", handle, 0);
	Load("damaged", handle, PREF_LOAD_DAMAGED);
	Load("existing", handle, PREF_LOAD_EXISTING);
	printf("forwarding %s\n",
		__atomic_load_n(&fCallbacks.fImage, __ATOMIC_ACQUIRE) > 0 ? "yes" : "no");
	return 0;
}
