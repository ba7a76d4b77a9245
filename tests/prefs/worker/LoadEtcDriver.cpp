// Child-process driver of the flagged load under forwarding: the decision
// to forward is made once per process. Prints one line per call: the
// status, and whether a set was handed out.
#include "libprefs.h"

#include <stdio.h>

// Whether an add-on serves the store: the store then refuses a flagged load
// itself, before it looks at the arguments.
static bool
Forwarding()
{
	_PREFSet* set = nullptr;
	return PREFLoadSetEtc(nullptr, "probe", true, PREF_LOAD_EXISTING, &set) == B_UNSUPPORTED;
}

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
	printf("forwarding %s\n", Forwarding() ? "yes" : "no");
	return 0;
}
