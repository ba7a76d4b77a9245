/*
 * Starts a program with fork and exec, captures its output through two pipes and reaps it within a
 * time limit. Start() launches a thread that runs ReadOutput(), which appends to fOut and fErr
 * under fMutex and announces each change through fChanged; ReadLine(), Output(), Errors() and
 * Wait() take the text from there. The end of the process and the end of its output are separate
 * events: waitpid() tells of the first, fOutEnded and fErrEnded of the second. The reader does not
 * touch fPid, fResult or fLineStart, so these need no lock.
 */
#include "ChildProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <utility>

extern char** environ;

namespace {

// How often a wait looks at the program again.
constexpr long kPollNs = 1000000;
// How long the output may stay open after the program's end, held by a
// process the program left behind.
constexpr int kOutputAfterEndMs = 1000;

long long
now_ms()
{
	// The monotonic clock keeps a timeout right when the system's time of day is changed.
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

void
pause_briefly()
{
	struct timespec pause = {0, kPollNs};
	nanosleep(&pause, nullptr);
}

// A temporary file that no name leads to, for the program's input: it goes
// with its last descriptor.
int
anonymous_file()
{
	char pattern[] = "/tmp/vistrel-child-XXXXXX";
	int fd = mkostemp(pattern, O_CLOEXEC);
	if (fd >= 0)
		unlink(pattern);
	return fd;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, std::vector<std::string> environment)
	: fArgv(std::move(argv))
	, fEnvironment(std::move(environment))
{
}

ChildProcess::~ChildProcess()
{
	if (fPid > 0) {
		kill(fPid, SIGKILL);
		while (waitpid(fPid, nullptr, 0) < 0 && errno == EINTR) {
		}
	}
	if (fReader.joinable()) {
		// Raising the eventfd's count makes fWake readable, which ends the reader's poll() even
		// while some other process still holds the pipes open.
		uint64_t stop = 1;
		while (write(fWake, &stop, sizeof(stop)) < 0 && errno == EINTR) {
		}
		fReader.join();
	}
	for (int fd : {fOutPipe, fErrPipe, fWake}) {
		if (fd >= 0)
			close(fd);
	}
}

void
ChildProcess::SetInput(std::string text)
{
	fHasInput = true;
	fInput = std::move(text);
}

bool
ChildProcess::Start()
{
	// One program per object.
	if (fWake >= 0 || fArgv.empty())
		return false;
	std::string program = FindProgram(fArgv[0]);
	if (program.empty())
		return false;

	std::vector<std::string> environment;
	// Copies this process's variables except those the test changes. With the changes "A=1" and
	// "B", the inherited A and B are both dropped here, and the next loop adds only "A=1".
	for (char** variable = environ; !fGivenEnvironmentOnly && *variable != nullptr; variable++) {
		std::string entry = *variable;
		std::string name = entry.substr(0, entry.find('='));
		bool changed = false;
		for (const std::string& change : fEnvironment)
			changed = changed || change.substr(0, change.find('=')) == name;
		if (!changed)
			environment.push_back(entry);
	}
	for (const std::string& change : fEnvironment) {
		if (change.find('=') != std::string::npos)
			environment.push_back(change);
	}
	// Everything the child needs is made before the fork: between the fork
	// and the exec it may only make calls that are safe in a copy of a
	// process whose other threads hold locks.
	std::vector<char*> argv;
	// The pointers lead into the strings of fArgv and environment, so neither may change before
	// the fork.
	for (std::string& argument : fArgv)
		argv.push_back(argument.data());
	argv.push_back(nullptr);
	std::vector<char*> envp;
	for (std::string& entry : environment)
		envp.push_back(entry.data());
	envp.push_back(nullptr);

	int input = -1;
	if (fHasInput) {
		input = anonymous_file();
		// The child shares the file's offset, which stands at the end after the write; without the
		// rewind the program would read nothing.
		if (input >= 0
			&& (write(input, fInput.data(), fInput.size()) != (ssize_t)fInput.size()
				|| lseek(input, 0, SEEK_SET) != 0)) {
			close(input);
			input = -1;
		}
	} else {
		input = open("/dev/null", O_RDONLY | O_CLOEXEC);
	}
	int out[2] = {-1, -1};
	int err[2] = {-1, -1};
	// From here on a valid fWake also marks the object as used, so a second Start() is refused. It
	// is closed by the destructor, not by the failure path below.
	fWake = eventfd(0, EFD_CLOEXEC);
	if (input < 0 || fWake < 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
		for (int fd : {input, out[0], out[1], err[0], err[1]}) {
			if (fd >= 0)
				close(fd);
		}
		return false;
	}

	pid_t parent = getpid();
	pid_t pid = fork();
	if (pid == 0) {
		// Killed when the starting thread ends, and not left running when
		// that happened before this line.
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		if (getppid() != parent)
			_exit(127);
		// A signal mask survives the exec, so the program would otherwise inherit whatever the
		// starting thread blocks.
		sigset_t none;
		sigemptyset(&none);
		sigprocmask(SIG_SETMASK, &none, nullptr);
		// The copies made by dup2() lack the close-on-exec flag and stay open in the program,
		// while the originals close at the exec.
		dup2(input, STDIN_FILENO);
		dup2(out[1], STDOUT_FILENO);
		dup2(err[1], STDERR_FILENO);
		execve(program.c_str(), argv.data(), envp.data());
		// A failed exec shows up as exit status 127, not as a failure of Start(), which has gone
		// on in the parent by then.
		_exit(127);
	}
	// The parent must give up its write ends, or the reader would never see the end of either
	// pipe.
	for (int fd : {input, out[1], err[1]})
		close(fd);
	fOutPipe = out[0];
	fErrPipe = err[0];
	if (pid < 0) {
		std::lock_guard<std::mutex> lock(fMutex);
		fOutEnded = fErrEnded = true;
		return false;
	}
	fPid = pid;
	fReader = std::thread([this] { ReadOutput(); });
	return true;
}

void
ChildProcess::ReadOutput()
{
	int pipes[2] = {fOutPipe, fErrPipe};
	bool open[2] = {true, true};
	while (open[0] || open[1]) {
		pollfd polled[3];
		// Maps a slot of polled back to its pipe. Once standard output has ended, standard error
		// moves to slot 0, so which[0] is 1 and fWake takes slot 1.
		int which[2];
		int count = 0;
		for (int i = 0; i < 2; i++) {
			if (open[i]) {
				which[count] = i;
				polled[count++] = {pipes[i], POLLIN, 0};
			}
		}
		polled[count] = {fWake, POLLIN, 0};
		if (poll(polled, count + 1, -1) < 0) {
			if (errno == EINTR)
				continue;
			break;
		}
		if (polled[count].revents != 0)
			break;
		for (int k = 0; k < count; k++) {
			// Any event leads to a read, a hang-up included: the read then returns 0, which marks
			// the pipe as ended.
			if (polled[k].revents == 0)
				continue;
			char buffer[4096];
			ssize_t got = read(pipes[which[k]], buffer, sizeof(buffer));
			if (got < 0 && errno == EINTR)
				continue;
			std::lock_guard<std::mutex> lock(fMutex);
			if (got > 0) {
				(which[k] == 0 ? fOut : fErr).append(buffer, (size_t)got);
			} else {
				open[which[k]] = false;
				(which[k] == 0 ? fOutEnded : fErrEnded) = true;
			}
			fChanged.notify_all();
		}
	}
	// Reached by a stop or a failed poll() as well, so the flags are set here for anyone still
	// waiting on them.
	std::lock_guard<std::mutex> lock(fMutex);
	fOutEnded = fErrEnded = true;
	fChanged.notify_all();
}

void
ChildProcess::WaitForEndOfOutput(int timeoutMs)
{
	std::unique_lock<std::mutex> lock(fMutex);
	fChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
		[this] { return fOutEnded && fErrEnded; });
}

// Exit status 3 gives exitCode 3 and signal 0; death by SIGKILL gives -1 and 9. Clearing fPid
// keeps later calls from signalling a process id that the system may have reused.
void
ChildProcess::Reaped(int status)
{
	fResult.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	fResult.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
	fPid = -1;
}

bool
ChildProcess::IsRunning()
{
	if (fPid <= 0)
		return false;
	int status = 0;
	pid_t done = waitpid(fPid, &status, WNOHANG);
	if (done == fPid)
		Reaped(status);
	return fPid > 0;
}

// Lines are taken by moving fLineStart, not by cutting fOut. After "a\nbc" the first call gives
// "a" and sets fLineStart to 2; "bc" has no newline yet, so the next call waits for more.
bool
ChildProcess::ReadLine(std::string* line, int timeoutMs)
{
	if (!fReader.joinable())
		return false;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	std::unique_lock<std::mutex> lock(fMutex);
	for (;;) {
		size_t newline = fOut.find('\n', fLineStart);
		if (newline != std::string::npos) {
			*line = fOut.substr(fLineStart, newline - fLineStart);
			fLineStart = newline + 1;
			return true;
		}
		// Tested only after the search, so complete lines are still handed out once the output has
		// ended.
		if (fOutEnded)
			return false;
		// Text may arrive just as the time runs out, so a newline that is there by now is still
		// taken by another turn of the loop.
		if (fChanged.wait_until(lock, deadline) == std::cv_status::timeout
			&& fOut.find('\n', fLineStart) == std::string::npos)
			return false;
	}
}

std::string
ChildProcess::Output() const
{
	std::lock_guard<std::mutex> lock(fMutex);
	return fOut;
}

std::string
ChildProcess::Errors() const
{
	std::lock_guard<std::mutex> lock(fMutex);
	return fErr;
}

void
ChildProcess::Signal(int signal)
{
	if (fPid > 0)
		kill(fPid, signal);
}

ChildResult
ChildProcess::Wait(int timeoutMs)
{
	long long deadline = now_ms() + timeoutMs;
	while (IsRunning()) {
		if (now_ms() >= deadline) {
			fResult.timedOut = true;
			kill(fPid, SIGKILL);
			int status = 0;
			while (waitpid(fPid, &status, 0) < 0 && errno == EINTR) {
			}
			Reaped(status);
			break;
		}
		pause_briefly();
	}
	// The program's last output may still be in the pipes when it has been reaped, so the reader
	// gets time to catch up.
	if (fReader.joinable())
		WaitForEndOfOutput(kOutputAfterEndMs);
	ChildResult result = fResult;
	std::lock_guard<std::mutex> lock(fMutex);
	result.out = fOut.substr(fLineStart);
	result.err = fErr;
	return result;
}

ChildResult
ChildProcess::Run(std::vector<std::string> argv, std::vector<std::string> environment,
	int timeoutMs)
{
	// Copied for the error text before argv is moved away.
	std::string name = argv.empty() ? "" : argv[0];
	ChildProcess child(std::move(argv), std::move(environment));
	if (!child.Start()) {
		ChildResult result;
		result.err = "cannot start " + name;
		return result;
	}
	return child.Wait(timeoutMs);
}

std::string
ChildProcess::FindProgram(const std::string& name)
{
	if (name.find('/') != std::string::npos)
		return name;
	const char* path = getenv("PATH");
	std::string directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
	size_t start = 0;
	for (;;) {
		size_t end = directories.find(':', start);
		// An empty entry in the list, as in "/bin::/usr/bin", stands for the current directory.
		std::string directory = directories.substr(start,
			end == std::string::npos ? std::string::npos : end - start);
		std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
		if (access(candidate.c_str(), X_OK) == 0)
			return candidate;
		if (end == std::string::npos)
			return "";
		start = end + 1;
	}
}
