// A window manager of a test's own, on the test's own Xvfb.
//
// Start() runs the program (openbox, say) as a ChildProcess with DISPLAY
// naming the server and HOME and the XDG directories in a temporary
// directory of its own, and nothing else of this process's environment (so
// that no user's configuration is read), and waits, bounded, until it manages
// the screen: it names its check window in _NET_SUPPORTING_WM_CHECK (or
// owns WM_S0). Stop() (and the destructor) ends it, waits for
// it and removes the directory. Tests skip, with a message, when
// Installed() says the program is missing.
//
// Thread rules: one thread uses an object at a time.
#ifndef VISTREL_WINDOW_MANAGER_H
#define VISTREL_WINDOW_MANAGER_H

#include <memory>
#include <string>

class ChildProcess;
class XvfbServer;

class WindowManager {
public:
	WindowManager();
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
	std::unique_ptr<ChildProcess> fProcess;
	std::string fHome;
};

#endif
