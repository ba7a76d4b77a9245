#include "WindowManager.h"

#include "ChildProcess.h"
#include "XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace {

// How long the window manager may take to manage the screen, and to leave
// when asked.
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 1000;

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
			&after, &data)
			== Success
		&& data != nullptr) {
		if (count == 1 && format == 32)
			named = (Window) reinterpret_cast<unsigned long*>(data)[0];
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

WindowManager::WindowManager() = default;

WindowManager::~WindowManager()
{
	Stop();
}

bool
WindowManager::Installed(const std::string& program)
{
	return !ChildProcess::FindProgram(program).empty();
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
	if (program == "i3") {
		// Without a configuration of its own i3 would take the system's,
		// which starts a wizard that holds the keyboard and a bar that
		// takes a part of the screen: an empty one gives its plain
		// defaults, floating and tiled windows with their borders.
		std::string config = fHome + "/i3.config";
		FILE* file = fopen(config.c_str(), "w");
		if (file == nullptr || fputs("# the test's own: i3's defaults alone\n", file) < 0) {
			if (file != nullptr)
				fclose(file);
			*error = "cannot write a configuration for i3";
			return false;
		}
		fclose(file);
		arguments.insert(arguments.end(), {"-c", config});
	}
	fProcess = std::make_unique<ChildProcess>(arguments, environment);
	fProcess->UseGivenEnvironmentOnly();
	if (!fProcess->Start()) {
		fProcess.reset();
		*error = "cannot start " + program;
		return false;
	}
	for (int waited = 0; waited < kStartTimeoutMs; waited += 20) {
		if (!fProcess->IsRunning()) {
			*error = program + " ended at start: " + fProcess->Errors();
			fProcess.reset();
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
	*error = program + " did not manage the screen within "
		+ std::to_string(kStartTimeoutMs / 1000) + " s";
	Stop();
	return false;
}

void
WindowManager::Stop()
{
	// A window manager in a test has nothing to keep: a second for it to
	// leave, then it is killed.
	if (fProcess != nullptr) {
		fProcess->Signal(SIGTERM);
		fProcess->Wait(kStopTimeoutMs);
		fProcess.reset();
	}
	remove_tree(fHome);
	fHome.clear();
}
