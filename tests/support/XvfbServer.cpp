#include "XvfbServer.h"

#include "TiedProcess.h"
#include "XTools.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <utility>

namespace {

bool
exists(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

void
pause_ms(int ms)
{
	struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
	nanosleep(&ts, nullptr);
}

} // namespace

XvfbServer::XvfbServer(std::vector<std::string> extraArguments)
	:
	fExtraArguments(std::move(extraArguments))
{
}

XvfbServer::~XvfbServer()
{
	Stop();
}

bool
XvfbServer::Start(std::string* error)
{
	if (IsRunning())
		return true;
	XInitThreads();
	// Spread the numbers tried by the process id, so that tests started
	// together seldom meet on one.
	int first = 50 + (int)(getpid() % 400);
	for (int i = 0; i < 60; i++) {
		int number = first + i;
		if (exists("/tmp/.X" + std::to_string(number) + "-lock")
			|| exists("/tmp/.X11-unix/X" + std::to_string(number)))
			continue;
		if (TryNumber(number, error))
			return true;
	}
	if (error->empty())
		*error = "no free display number for Xvfb";
	return false;
}

bool
XvfbServer::TryNumber(int number, std::string* error)
{
	std::string name = ":" + std::to_string(number);
	std::vector<std::string> arguments = {"Xvfb", name, "-screen", "0",
		std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x" + std::to_string(fDepth),
		"-noreset", "-nolisten", "tcp"};
	arguments.insert(arguments.end(), fExtraArguments.begin(), fExtraArguments.end());
	// A child that dies with the test: should the test process end without
	// its destructor running, the kernel ends the server too.
	pid_t pid = TiedProcess::Start(arguments);
	if (pid < 0) {
		*error = "cannot start Xvfb";
		return false;
	}
	// Up to ten seconds for the server to take connections; a server that
	// ends at once lost the number to another one.
	for (int waited = 0; waited < 10000; waited += 20) {
		int status;
		if (waitpid(pid, &status, WNOHANG) == pid) {
			*error = WIFEXITED(status) && WEXITSTATUS(status) == 127
				? "cannot start Xvfb (is it installed?)" : "Xvfb on " + name + " ended at start";
			return false;
		}
		if (Display* probe = XOpenDisplay(name.c_str())) {
			XCloseDisplay(probe);
			fPid = pid;
			fNumber = number;
			return true;
		}
		pause_ms(20);
	}
	kill(pid, SIGKILL);
	TiedProcess::Reap(pid, 2000);
	*error = "Xvfb on " + name + " did not take connections within 10 s";
	return false;
}

void
XvfbServer::Stop()
{
	if (fPid <= 0)
		return;
	TiedProcess::End(fPid, 5000);
	fPid = -1;
	fNumber = -1;
}

std::string
XvfbServer::Name() const
{
	return ":" + std::to_string(fNumber);
}

void
XvfbServer::UseForThisProcess() const
{
	setenv("DISPLAY", Name().c_str(), 1);
	unsetenv("VISTREL_DISPLAY");
}

void
XvfbTest::SetUp()
{
	std::string error;
	ASSERT_TRUE(fServer.Start(&error)) << error;
}

void
XvfbTest::TearDown()
{
	fServer.Stop();
}
