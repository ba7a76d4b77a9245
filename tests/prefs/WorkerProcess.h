// A child process running the store's test worker (prefs_worker) in one of
// its modes. Its standard output is read line by line with a time-out; every
// wait is bounded. The destructor kills and reaps a child still running, so
// a failing test leaves no process behind.
//
// Thread rules: one thread uses an object; distinct objects may be used from
// distinct threads.
#ifndef VISTREL_TESTS_WORKER_PROCESS_H
#define VISTREL_TESTS_WORKER_PROCESS_H

#include <string>
#include <sys/types.h>
#include <vector>

class WorkerProcess {
public:
	explicit WorkerProcess(const std::vector<std::string>& arguments);
	~WorkerProcess();
	WorkerProcess(const WorkerProcess&) = delete;
	WorkerProcess& operator=(const WorkerProcess&) = delete;

	bool Started() const { return fPid > 0; }
	pid_t Pid() const { return fPid; }

	// The next line of output without its newline; false at the end of the
	// output or when none arrives within the time-out.
	bool ReadLine(std::string* line, int timeoutMs);

	// Waits for the child to end: its exit code, 128 + the signal that ended
	// it, or -1 when it is still running after the time-out (it is then
	// killed and reaped).
	int Wait(int timeoutMs);

	void Kill(int signal);

	// Microseconds on the monotonic clock, which all processes share.
	static int64_t Now();

private:
	pid_t fPid = -1;
	int fOutput = -1;
	bool fReaped = false;
	int fExit = -1;
	std::string fBuffer;
};

#endif
