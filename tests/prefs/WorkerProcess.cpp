/*
 * Starts the worker with its standard output on a pipe, hands that output out line by line and
 * collects the exit status within a time limit. fBuffer carries bytes read past one newline over
 * to the next ReadLine. Once fReaped is set, no signal is sent to the pid, because the system may
 * have given it to another process.
 */
#include "WorkerProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

WorkerProcess::WorkerProcess(const std::vector<std::string>& arguments)
{
	int pipeEnds[2];
	// Both ends close on exec, while the copy that dup2 makes as standard output stays open in the
	// worker.
	if (pipe2(pipeEnds, O_CLOEXEC) != 0)
		return;

	std::vector<char*> argv;
	std::string program = PREFS_WORKER;
	argv.push_back(program.data());
	// argv needs writable strings, which must live until posix_spawn returns.
	std::vector<std::string> copies(arguments);
	for (std::string& argument : copies)
		argv.push_back(argument.data());
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
	pid_t pid;
	if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0)
		fPid = pid;
	posix_spawn_file_actions_destroy(&actions);
	// While the parent held a write end, read would never report the end of the output.
	close(pipeEnds[1]);
	fOutput = pipeEnds[0];
}

WorkerProcess::~WorkerProcess()
{
	if (fPid > 0 && !fReaped) {
		kill(fPid, SIGKILL);
		int status;
		while (waitpid(fPid, &status, 0) < 0 && errno == EINTR) {
		}
	}
	if (fOutput >= 0)
		close(fOutput);
}

int64_t WorkerProcess::Now()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

bool WorkerProcess::ReadLine(std::string* line, int timeoutMs)
{
	int64_t deadline = Now() + (int64_t)timeoutMs * 1000;
	for (;;) {
		size_t newline = fBuffer.find('\n');
		if (newline != std::string::npos) {
			*line = fBuffer.substr(0, newline);
			fBuffer.erase(0, newline + 1);
			return true;
		}
		int64_t left = deadline - Now();
		if (fOutput < 0 || left <= 0)
			return false;
		struct pollfd ready = {fOutput, POLLIN, 0};
		// Rounds up: with 400 us left, 0 + 1 waits one millisecond instead of spinning on a zero
		// time-out.
		int polled = poll(&ready, 1, (int)(left / 1000) + 1);
		if (polled < 0 && errno == EINTR)
			continue;
		if (polled <= 0)
			return false;
		char chunk[512];
		ssize_t got = read(fOutput, chunk, sizeof(chunk));
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return false;
		fBuffer.append(chunk, got);
	}
}

int WorkerProcess::Wait(int timeoutMs)
{
	if (fPid <= 0)
		return -1;
	if (fReaped)
		return fExit;
	int64_t deadline = Now() + (int64_t)timeoutMs * 1000;
	for (;;) {
		int status;
		pid_t done = waitpid(fPid, &status, WNOHANG);
		if (done == fPid) {
			fReaped = true;
			// A worker ended by SIGKILL, signal 9, gives 128 + 9 = 137.
			fExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			return fExit;
		}
		if (Now() >= deadline) {
			Kill(SIGKILL);
			while (waitpid(fPid, &status, 0) < 0 && errno == EINTR) {
			}
			fReaped = true;
			// Remembered, so that later calls give -1 too.
			fExit = -1;
			return -1;
		}
		usleep(2000);
	}
}

void WorkerProcess::Kill(int signal)
{
	if (fPid > 0 && !fReaped)
		kill(fPid, signal);
}
