// A program that a test starts and that ends with the test: a forked child
// with its standard streams on /dev/null, which the kernel ends (SIGKILL)
// should the test process end first (a crash, a bounded wait that gave up).
//
// Thread rules: none of their own.
#ifndef VISTREL_TIED_PROCESS_H
#define VISTREL_TIED_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

class TiedProcess {
public:
	// Starts argv[0] (looked up in $PATH) with the environment given, or
	// this process's when it is NULL. The child's id, or -1. A child that
	// cannot run the program exits with 127.
	static pid_t Start(const std::vector<std::string>& argv,
		const std::vector<std::string>* environment = nullptr);
	// Waits up to the bound for the child to end; true when it did (or is
	// no child of ours). *status, when given, is waitpid()'s.
	static bool Reap(pid_t pid, int boundMs, int* status = nullptr);
	// SIGTERM, then SIGKILL when it has not ended within the bound.
	static void End(pid_t pid, int boundMs);
};

#endif
