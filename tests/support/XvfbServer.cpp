#include "XvfbServer.h"

#include "ChildProcess.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace {

// How long a server may take to accept connections, and to end when asked.
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;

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

XvfbServer::XvfbServer() = default;

XvfbServer::XvfbServer(std::vector<std::string> extraArguments)
	: fExtraArguments(std::move(extraArguments))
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
	std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x"
		+ std::to_string(fDepth);
	std::vector<std::string> arguments = {"Xvfb", name, "-screen", "0", screen, "-noreset",
		"-nolisten", "tcp"};
	arguments.insert(arguments.end(), fExtraArguments.begin(), fExtraArguments.end());
	auto process = std::make_unique<ChildProcess>(std::move(arguments));
	if (!process->Start()) {
		*error = "cannot start Xvfb (is it installed?)";
		return false;
	}
	// A server that ends at once lost the number to another one.
	for (int waited = 0; waited < kStartTimeoutMs; waited += 20) {
		if (!process->IsRunning()) {
			*error = "Xvfb on " + name + " ended at start: " + process->Errors();
			return false;
		}
		if (Display* probe = XOpenDisplay(name.c_str())) {
			XCloseDisplay(probe);
			fProcess = std::move(process);
			fNumber = number;
			return true;
		}
		pause_ms(20);
	}
	*error = "Xvfb on " + name + " did not take connections within "
		+ std::to_string(kStartTimeoutMs / 1000) + " s";
	return false;
}

void
XvfbServer::Stop()
{
	if (fProcess == nullptr)
		return;
	// Asked first, so that the server removes its lock file and socket; a
	// server that does not end in time is killed.
	fProcess->Signal(SIGTERM);
	fProcess->Wait(kStopTimeoutMs);
	fProcess.reset();
	fNumber = -1;
}

std::string
XvfbServer::Name(Reach reach) const
{
	return (reach == Reach::kOverTcp ? "127.0.0.1:" : ":") + std::to_string(fNumber);
}

pid_t
XvfbServer::Pid() const
{
	return fProcess != nullptr ? fProcess->Pid() : -1;
}

void
XvfbServer::UseForThisProcess(Reach reach) const
{
	setenv("DISPLAY", Name(reach).c_str(), 1);
	unsetenv("VISTREL_DISPLAY");
}
