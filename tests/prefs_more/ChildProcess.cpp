/*
 * Spawns a program with both output streams on pipes and collects what it writes until it ends or
 * its time runs out. Start makes the child and keeps the read ends; ReadLine and Wait both go
 * through Pump, which moves bytes from the pipes into two buffers. fLineStart marks how much of
 * standard output ReadLine has handed out, and Wait returns the rest. Wait also reaps the child
 * and resets fPid, after which Signal and the destructor do nothing.
 */
#include "ChildProcess.h"

#include <chrono>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static long long NowMs()
{
	using namespace std::chrono;
	return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ChildProcess::ChildProcess(std::vector<std::string> argv, std::vector<std::string> environment)
	:
	fArgv(std::move(argv)),
	fEnvironment(std::move(environment))
{
}

ChildProcess::~ChildProcess()
{
	// A child nobody waited for is killed here unless it has already ended, so it does not outlive
	// the object.
	if (fPid > 0)
		Wait(0);
}

bool ChildProcess::Start()
{
	std::vector<std::string> environment;
	// With the changes "HOME=/x" and "LANG", both inherited variables are dropped here and only
	// HOME=/x is added below, so a changed variable does not appear twice.
	for (char** variable = environ; *variable != nullptr; variable++) {
		std::string entry = *variable;
		std::string name = entry.substr(0, entry.find('='));
		bool changed = false;
		for (const std::string& change : fEnvironment)
			changed |= change.substr(0, change.find('=')) == name;
		if (!changed)
			environment.push_back(entry);
	}
	for (const std::string& change : fEnvironment) {
		if (change.find('=') != std::string::npos)
			environment.push_back(change);
	}

	std::vector<char*> argv;
	for (std::string& arg : fArgv)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	std::vector<char*> envp;
	for (std::string& entry : environment)
		envp.push_back(entry.data());
	envp.push_back(nullptr);

	int out[2];
	int err[2];
	if (pipe2(out, O_CLOEXEC) != 0)
		return false;
	if (pipe2(err, O_CLOEXEC) != 0) {
		close(out[0]);
		close(out[1]);
		return false;
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, out[1], 1);
	posix_spawn_file_actions_adddup2(&actions, err[1], 2);
	int error = posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	// The parent's write ends must be closed, or the read ends would never report end of file.
	close(out[1]);
	close(err[1]);
	fOut = out[0];
	fErr = err[0];
	if (error != 0) {
		// posix_spawn leaves the pid unspecified on failure.
		fPid = -1;
		close(fOut);
		close(fErr);
		fOut = fErr = -1;
		return false;
	}
	return true;
}

bool ChildProcess::Pump(int timeoutMs)
{
	pollfd fds[2];
	int count = 0;
	if (fOut >= 0)
		fds[count++] = {fOut, POLLIN, 0};
	if (fErr >= 0)
		fds[count++] = {fErr, POLLIN, 0};
	if (count == 0)
		return false;
	int ready = poll(fds, count, timeoutMs);
	// A timeout or an interrupted poll is not the end of the output, so the caller may try again.
	if (ready <= 0)
		return ready == 0 || errno == EINTR;
	for (int i = 0; i < count; i++) {
		if (fds[i].revents == 0)
			continue;
		char buffer[4096];
		ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		bool isOut = fds[i].fd == fOut;
		if (got <= 0) {
			close(fds[i].fd);
			(isOut ? fOut : fErr) = -1;
		} else {
			(isOut ? fOutBuffer : fErrBuffer).append(buffer, got);
		}
	}
	return fOut >= 0 || fErr >= 0;
}

bool ChildProcess::ReadLine(std::string* line, int timeoutMs)
{
	long long deadline = NowMs() + timeoutMs;
	for (;;) {
		// Buffered lines are served first, even with no time left; an unfinished last line stays
		// for Wait.
		size_t end = fOutBuffer.find('\n', fLineStart);
		if (end != std::string::npos) {
			*line = fOutBuffer.substr(fLineStart, end - fLineStart);
			fLineStart = end + 1;
			return true;
		}
		long long left = deadline - NowMs();
		if (left <= 0 || fOut < 0)
			return false;
		if (!Pump((int)left))
			return false;
	}
}

void ChildProcess::Signal(int signal)
{
	// kill with -1 would signal every process this one may signal.
	if (fPid > 0)
		kill(fPid, signal);
}

ChildResult ChildProcess::Wait(int timeoutMs)
{
	ChildResult result;
	long long deadline = NowMs() + timeoutMs;
	int status = 0;
	bool ended = false;
	while (fPid > 0) {
		pid_t done = waitpid(fPid, &status, WNOHANG);
		if (done == fPid) {
			ended = true;
			break;
		}
		long long left = deadline - NowMs();
		if (left <= 0) {
			result.timedOut = true;
			kill(fPid, SIGKILL);
			waitpid(fPid, &status, 0);
			ended = true;
			break;
		}
		// Reading while waiting keeps the child from blocking on a full pipe. Once both pipes have
		// ended Pump returns at once, and the sleep stops the loop from spinning.
		if (!Pump((int)(left < 50 ? left : 50)))
			usleep(10000);
	}
	fPid = -1;
	// The child has ended; whatever it wrote is in the pipes, unless a
	// process it started holds them open, which is given a second at most.
	long long drainEnd = NowMs() + 1000;
	while (NowMs() < drainEnd && Pump(100)) {
	}
	if (ended && WIFEXITED(status))
		result.exitCode = WEXITSTATUS(status);
	if (ended && WIFSIGNALED(status))
		result.signal = WTERMSIG(status);
	result.out = fOutBuffer.substr(fLineStart);
	result.err = fErrBuffer;
	return result;
}

ChildResult ChildProcess::Run(std::vector<std::string> argv, std::vector<std::string> environment,
	int timeoutMs)
{
	ChildProcess child(std::move(argv), std::move(environment));
	if (!child.Start()) {
		ChildResult result;
		result.err = "cannot start the program";
		return result;
	}
	return child.Wait(timeoutMs);
}
