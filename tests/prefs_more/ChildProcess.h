// A program run by a test in a process of its own, with its standard output
// and error captured, and with a bound on every wait: a child that outlives
// its time is killed.
#ifndef VISTREL_TESTS_CHILD_PROCESS_H
#define VISTREL_TESTS_CHILD_PROCESS_H

#include <string>
#include <sys/types.h>
#include <vector>

struct ChildResult {
	int exitCode = -1;     // the exit status, or -1 when the child did not exit
	int signal = 0;        // the signal that ended the child, or 0
	bool timedOut = false; // killed because it outlived its time
	std::string out;
	std::string err;
};

class ChildProcess {
public:
	// The environment is the test's own, changed by the entries of
	// environment: "NAME=value" sets a variable, a bare "NAME" removes it.
	ChildProcess(std::vector<std::string> argv, std::vector<std::string> environment = {});
	~ChildProcess();

	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;

	bool Start();
	// Waits for the next complete line of standard output, without its
	// newline; false when none arrives in time or the output ends.
	bool ReadLine(std::string* line, int timeoutMs);
	void Signal(int signal);
	// Collects the rest of the output and the exit status; kills the child
	// when it has not ended in time.
	ChildResult Wait(int timeoutMs);

	static ChildResult Run(std::vector<std::string> argv,
		std::vector<std::string> environment = {}, int timeoutMs = 20000);

private:
	// Reads what is available within the time; false when both pipes ended.
	bool Pump(int timeoutMs);

	std::vector<std::string> fArgv;
	std::vector<std::string> fEnvironment;
	pid_t fPid = -1;
	int fOut = -1;
	int fErr = -1;
	std::string fOutBuffer;
	std::string fErrBuffer;
	size_t fLineStart = 0;
};

#endif
