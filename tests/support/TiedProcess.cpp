/*
 * Forks a child bound to this process's life and ends it within a bound. Start() gives the id that
 * Reap() polls, and End() uses Reap() after each signal, so that no zombie is left once the child
 * is seen to end.
 */
#include "TiedProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

pid_t
TiedProcess::Start(const std::vector<std::string>& argv,
	const std::vector<std::string>* environment)
{
	if (argv.empty())
		return -1;
	// All strings and pointer arrays are built before fork(): in the child of a process with
	// threads, allocating could wait for ever on a lock that another thread held.
	std::vector<std::string> arguments = argv;
	std::vector<std::string> variables = environment != nullptr ? *environment
		: std::vector<std::string>();
	std::vector<char*> args, envp;
	for (std::string& argument : arguments)
		args.push_back(argument.data());
	args.push_back(nullptr);
	for (std::string& variable : variables)
		envp.push_back(variable.data());
	envp.push_back(nullptr);

	pid_t parent = getpid();
	pid_t pid = fork();
	if (pid == 0) {
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		// Had the parent ended before prctl() took effect, no signal would come; a changed parent
		// id shows that.
		if (getppid() != parent)
			_exit(1);
		int null = open("/dev/null", O_RDWR);
		dup2(null, 0);
		dup2(null, 1);
		dup2(null, 2);
		execvpe(args[0], args.data(), environment != nullptr ? envp.data() : environ);
		_exit(127);
	}
	return pid;
}

bool
TiedProcess::Reap(pid_t pid, int boundMs, int* status)
{
	// Looks every 10 ms and at least once, even with a bound of 0.
	for (int waited = 0; waited <= boundMs; waited += 10) {
		int ended = 0;
		pid_t done = waitpid(pid, &ended, WNOHANG);
		if (done == pid || (done < 0 && errno == ECHILD)) {
			if (status != nullptr)
				*status = ended;
			return true;
		}
		struct timespec ts = {0, 10000000L};
		nanosleep(&ts, nullptr);
	}
	return false;
}

void
TiedProcess::End(pid_t pid, int boundMs)
{
	// kill() takes 0 and negative ids for process groups, or for every process, so a failed
	// Start() must not reach it.
	if (pid <= 0)
		return;
	kill(pid, SIGTERM);
	if (!Reap(pid, boundMs)) {
		kill(pid, SIGKILL);
		Reap(pid, 2000);
	}
}
