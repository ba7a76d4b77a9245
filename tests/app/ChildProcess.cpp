/*
 * Runs a program with its standard output sent to a temporary file. Start makes the file and
 * forks, Wait polls for the end and fills fExitCode, and Output reads back what the file holds. A
 * positive fPid marks a child not yet reaped, and Start refuses to run until Wait has cleared it.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

ChildProcess::~ChildProcess()
{
	if (fPid > 0) {
		kill(fPid, SIGKILL);
		waitpid(fPid, nullptr, 0);
	}
	if (!fOutputPath.empty())
		unlink(fOutputPath.c_str());
}

bool ChildProcess::Start(const std::string& path, const std::vector<std::string>& args,
	const std::vector<std::pair<std::string, std::string>>& environment)
{
	if (fPid > 0)
		return false;
	char pattern[] = "/tmp/vistrel-child-XXXXXX";
	int output = mkstemp(pattern);
	if (output < 0)
		return false;
	if (!fOutputPath.empty())
		unlink(fOutputPath.c_str());
	fOutputPath = pattern;
	fExitCode = -1;

	std::vector<char*> argv;
	argv.push_back((char*)path.c_str());
	for (const std::string& arg : args)
		argv.push_back((char*)arg.c_str());
	argv.push_back(nullptr);

	pid_t pid = fork();
	if (pid == 0) {
		dup2(output, STDOUT_FILENO);
		close(output);
		for (const auto& [name, value] : environment)
			setenv(name.c_str(), value.c_str(), 1);
		execv(path.c_str(), argv.data());
		// Reached only when execv fails. Start still returns true then, and the failure shows up
		// as exit code 127 from Wait.
		_exit(127);
	}
	close(output);
	if (pid < 0)
		return false;
	fPid = pid;
	return true;
}

bool ChildProcess::Wait(int timeoutMs)
{
	if (fPid <= 0)
		return true;
	// The bound is counted in 5 ms sleeps, after a first check without delay. A timeout of 12
	// checks at 0, 5, 10 and 15, then kills.
	for (int waited = 0;; waited += 5) {
		int status = 0;
		pid_t ended = waitpid(fPid, &status, WNOHANG);
		if (ended == fPid) {
			fExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
			fPid = -1;
			return true;
		}
		if (ended < 0 || waited >= timeoutMs)
			break;
		struct timespec pause = {0, 5000000L};
		nanosleep(&pause, nullptr);
	}
	kill(fPid, SIGKILL);
	waitpid(fPid, nullptr, 0);
	fPid = -1;
	return false;
}

std::string ChildProcess::Output() const
{
	std::string text;
	FILE* file = fopen(fOutputPath.c_str(), "rb");
	if (file == nullptr)
		return text;
	char buffer[1024];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
		text.append(buffer, got);
	fclose(file);
	return text;
}
