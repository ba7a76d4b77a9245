// A window manager of a test's own, on the test's own Xvfb.
//
// Start() runs the program (openbox, say) with DISPLAY naming the server and
// HOME and the XDG directories in a temporary directory of its own (so that
// no user's configuration is read), and waits, bounded, until it manages
// the screen: it names its check window in _NET_SUPPORTING_WM_CHECK (or
// owns WM_S0). Stop() (and the destructor) ends it, waits for
// it and removes the directory. Tests skip, with a message, when
// Installed() says the program is missing.
//
// Thread rules: one thread uses an object at a time.
#ifndef VISTREL_WINDOW_MANAGER_H
#define VISTREL_WINDOW_MANAGER_H

#include <sys/types.h>

#include <string>

class XvfbServer;

class WindowManager {
public:
	WindowManager() = default;
	~WindowManager();

	// Whether the program is found on $PATH.
	static bool Installed(const std::string& program);
	// True once the window manager manages the server's screen; *error
	// says why not.
	bool Start(const XvfbServer& server, const std::string& program, std::string* error);
	void Stop();

	WindowManager(const WindowManager&) = delete;
	WindowManager& operator=(const WindowManager&) = delete;

private:
	pid_t fPid = -1;
	std::string fHome;
};

#endif
