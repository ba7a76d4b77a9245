// A program that a test starts, with its own environment variables, its
// standard output kept in a file, and bounded waits; the destructor kills
// it if it is still running and removes the file.
//
// Thread rules: one thread uses an object at a time.
#ifndef VISTREL_TESTS_CHILD_PROCESS_H
#define VISTREL_TESTS_CHILD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

class ChildProcess {
public:
	ChildProcess() = default;
	~ChildProcess();

	// Starts path with the arguments and, on top of this process's
	// environment, the variables given.
	bool Start(const std::string& path, const std::vector<std::string>& args,
		const std::vector<std::pair<std::string, std::string>>& environment);
	// Waits for the end within the bound; false (and the program killed)
	// when it did not end in time.
	bool Wait(int timeoutMs);
	bool IsRunning() const { return fPid > 0; }
	pid_t Pid() const { return fPid; }
	// The exit status; -1 when it did not exit normally.
	int ExitCode() const { return fExitCode; }
	// What the program wrote on standard output so far.
	std::string Output() const;

	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;

private:
	pid_t fPid = -1;
	int fExitCode = -1;
	std::string fOutputPath;
};

#endif
