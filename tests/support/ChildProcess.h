// A program that a test runs in a process of its own: its arguments, its
// environment (this process's, changed by the test), its standard input
// from a text or /dev/null, and its standard output and error captured.
//
// A thread of the object's own reads both pipes as the program writes, so
// that the program never stops on a full pipe while the test looks
// elsewhere, and the test may read everything written so far at any time.
// Every wait is bounded: a program that outlives its time is killed, and
// a process it left behind holding the pipes open is given a second at most
// before the output is taken as complete. The program is killed with SIGKILL
// when the object goes, and also, by the kernel, when the thread that
// started it ends (a crashed test leaves no program behind); so start a
// program from the thread that waits for it.
//
// Thread rules: one thread of the test uses an object at a time; distinct
// objects may be used from distinct threads. The reader thread, started by
// Start() and joined by the destructor, is the only one to read the pipes;
// fMutex guards what it hands over (the text read, and which pipes ended),
// and fChanged tells of each change. The destructor kills and reaps the
// program before it wakes and joins the reader, which takes no lock while it
// waits, so the join cannot wait for anything the destructor holds.
#ifndef VISTREL_TESTS_CHILD_PROCESS_H
#define VISTREL_TESTS_CHILD_PROCESS_H

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// How a program ended and what it wrote.
struct ChildResult {
	int exitCode = -1;     // the exit status, or -1 when the program did not exit
	int signal = 0;        // the signal that ended the program, or 0
	bool timedOut = false; // killed because it outlived its time
	std::string out;       // standard output, less the lines ReadLine() took
	std::string err;       // standard error
};

class ChildProcess {
public:
	// A bound for programs that should end at once.
	static constexpr int kRunTimeoutMs = 20000;

	// argv[0] is the program: a path, or a name looked up in $PATH when it
	// holds no slash. Each entry of environment changes this process's
	// environment for the program: "NAME=value" sets a variable, a bare
	// "NAME" removes it.
	explicit ChildProcess(std::vector<std::string> argv,
		std::vector<std::string> environment = {});
	// Kills and reaps a program still running.
	~ChildProcess();

	// The program's standard input: the text given here, or /dev/null when
	// none is. Takes effect at Start().
	void SetInput(std::string text);
	// The program's environment is the entries given alone ("NAME=value"),
	// rather than this process's changed by them. Takes effect at Start().
	void UseGivenEnvironmentOnly() { fGivenEnvironmentOnly = true; }

	// False when the program cannot be started (not found, no files).
	bool Start();
	// True until the program has ended; reaps it when it has.
	bool IsRunning();
	// The process while it runs, -1 before Start() and after its end.
	pid_t Pid() const { return fPid; }

	// The next complete line of standard output, without its newline; false
	// when none arrives in time or the program ended without one.
	bool ReadLine(std::string* line, int timeoutMs);
	// Everything written so far on standard output (lines that ReadLine()
	// took included) and on standard error.
	std::string Output() const;
	std::string Errors() const;

	void Signal(int signal);
	// Waits for the end and gives how it ended; a program still running
	// after the time is killed (timedOut). Once it has ended, every call
	// gives the same result.
	ChildResult Wait(int timeoutMs);

	// Starts the program, waits for its end and gives the result; a
	// program that cannot be started gives exit code -1 and says so in err.
	static ChildResult Run(std::vector<std::string> argv,
		std::vector<std::string> environment = {}, int timeoutMs = kRunTimeoutMs);
	// The path a program of that name runs from: the name itself when it
	// holds a slash, else the first executable of that name in $PATH;
	// empty when there is none.
	static std::string FindProgram(const std::string& name);

	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;

private:
	void Reaped(int status);
	// The reader thread's loop: reads both pipes until they end or the
	// wake-up descriptor says to stop.
	void ReadOutput();
	// Waits until both pipes ended, for at most the time.
	void WaitForEndOfOutput(int timeoutMs);

	std::vector<std::string> fArgv;
	std::vector<std::string> fEnvironment;
	bool fGivenEnvironmentOnly = false;
	bool fHasInput = false;
	std::string fInput;
	pid_t fPid = -1;
	ChildResult fResult;
	// How far ReadLine() has taken standard output.
	size_t fLineStart = 0;

	// The read ends and the wake-up descriptor, owned by the reader thread
	// from Start() until it is joined.
	int fOutPipe = -1;
	int fErrPipe = -1;
	int fWake = -1;
	std::thread fReader;

	mutable std::mutex fMutex;
	std::condition_variable fChanged;
	std::string fOut;       // guarded by fMutex
	std::string fErr;       // guarded by fMutex
	bool fOutEnded = false; // guarded by fMutex
	bool fErrEnded = false; // guarded by fMutex
};

#endif
