// Child-process driver of the forwarding tests: the decision to forward is
// made once per process, so each case runs this program afresh.
//
// It makes a fixed round of store calls and prints one line per call, then
// whether the store forwards. Every dlopen() of the process is noted in the
// file named by $PREFS_DLOPEN_LOG, so that a test can see which paths the
// search tried and in what order.
#include "libprefs.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Whether an add-on serves the store: the store then refuses a flagged load
// itself, before it looks at the arguments.
static bool
Forwarding()
{
	_PREFSet* set = nullptr;
	return PREFLoadSetEtc(nullptr, "probe", true, PREF_LOAD_EXISTING, &set) == B_UNSUPPORTED;
}

extern "C" void*
dlopen(const char* file, int mode)
{
	using Open = void* (*)(const char*, int);
	static Open realOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
	const char* log = getenv("PREFS_DLOPEN_LOG");
	if (log != nullptr && file != nullptr) {
		int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
		if (fd >= 0) {
			ssize_t ignored = write(fd, file, strlen(file));
			ignored = write(fd, "\n", 1);
			(void)ignored;
			close(fd);
		}
	}
	return realOpen != nullptr ? realOpen(file, mode) : nullptr;
}

int
main()
{
	int32 first = 0;
	int32 second = 0;
	const char* text = PREFVersion(&first, &second);
	printf("version %d %d %s\n", (int)first, (int)second, text != nullptr ? text : "(null)");

	_PREFHandle* handle = nullptr;
	printf("init %d\n", (int)PREFInit("x-vnd.test-Forward", &handle));
	_PREFSet* set = nullptr;
	printf("load %d\n", (int)PREFLoadSet(handle, "probe", true, &set));
	int32 value = 42;
	printf("set-data %d\n", (int)PREFSetData(set, "value", &value, sizeof(value), B_INT32_TYPE));
	printf("save %d\n", (int)PREFSaveSet(set));
	printf("remove-set %d\n", (int)PREFRemoveSet(set));
	printf("remove-app %d\n", (int)PREFRemoveApp(handle));
	printf("forwarding %s\n", Forwarding() ? "yes" : "no");
	return 0;
}
