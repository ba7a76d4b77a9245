#include "WindowManager.h"

#include "TiedProcess.h"
#include "XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace {

void
pause_ms(int ms)
{
	struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
	nanosleep(&ts, nullptr);
}

int
quiet_error(Display*, XErrorEvent*)
{
	return 0;
}

// The one window that a window property names, or None.
Window
window_property(Display* d, Window window, Atom property)
{
	Atom type;
	int format;
	unsigned long count, after;
	unsigned char* data = nullptr;
	Window named = None;
	if (XGetWindowProperty(d, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
			&after, &data) == Success && data != nullptr) {
		if (count == 1 && format == 32)
			named = (Window)reinterpret_cast<unsigned long*>(data)[0];
		XFree(data);
	}
	return named;
}

// Whether the screen is managed: the root names a check window that names
// itself (the extended hints' sign of a running window manager), or,
// for a manager that gives none, WM_S0 has an owner.
bool
manages(const XvfbServer& server)
{
	XSetErrorHandler(&quiet_error);
	Display* d = XOpenDisplay(server.Name().c_str());
	if (d == nullptr)
		return false;
	Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
	Window named = window_property(d, DefaultRootWindow(d), check);
	bool managed = (named != None && window_property(d, named, check) == named)
		|| XGetSelectionOwner(d, XInternAtom(d, "WM_S0", False)) != None;
	XCloseDisplay(d);
	return managed;
}

void
remove_tree(const std::string& path)
{
	if (path.empty())
		return;
	std::error_code ignored;
	std::filesystem::remove_all(path, ignored);
}

} // namespace

WindowManager::~WindowManager()
{
	Stop();
}

bool
WindowManager::Installed(const std::string& program)
{
	const char* path = getenv("PATH");
	std::string list = path != nullptr ? path : "/usr/bin:/bin";
	size_t start = 0;
	while (start <= list.size()) {
		size_t end = list.find(':', start);
		std::string dir = list.substr(start, end == std::string::npos ? std::string::npos
			: end - start);
		if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
			return true;
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	return false;
}

bool
WindowManager::Start(const XvfbServer& server, const std::string& program, std::string* error)
{
	char pattern[] = "/tmp/vistrel-wm-XXXXXX";
	if (mkdtemp(pattern) == nullptr) {
		*error = "cannot make a home for the window manager";
		return false;
	}
	fHome = pattern;
	std::vector<std::string> environment = {"DISPLAY=" + server.Name(), "HOME=" + fHome,
		"XDG_CONFIG_HOME=" + fHome + "/config", "XDG_CACHE_HOME=" + fHome + "/cache",
		"XDG_DATA_HOME=" + fHome + "/data", "PATH=/usr/bin:/bin"};
	std::vector<std::string> arguments = {program};
	if (program == "openbox")
		arguments.push_back("--sm-disable");
	pid_t pid = TiedProcess::Start(arguments, &environment);
	if (pid < 0) {
		*error = "cannot start " + program;
		return false;
	}
	fPid = pid;
	for (int waited = 0; waited < 10000; waited += 20) {
		int status;
		if (waitpid(pid, &status, WNOHANG) == pid) {
			fPid = -1;
			*error = program + " ended at start";
			return false;
		}
		if (manages(server)) {
			// A moment more for the manager to look at the windows
			// already there and to settle its own.
			pause_ms(100);
			return true;
		}
		pause_ms(20);
	}
	*error = program + " did not manage the screen within 10 s";
	Stop();
	return false;
}

void
WindowManager::Stop()
{
	// A window manager in a test has nothing to keep: a second for it to
	// leave, then it is killed.
	TiedProcess::End(fPid, 1000);
	fPid = -1;
	remove_tree(fHome);
	fHome.clear();
}
