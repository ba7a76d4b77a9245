// Runs a test's BApplication loop on a thread of its own, so that the test's
// thread stays free to drive the display and check what happened.
//
// Start() runs be_app->Run() on a new thread. WaitForEnd() waits, bounded,
// for Run() to return; Quit() posts B_QUIT_REQUESTED and waits. A loop
// that does not end within the bound is a failed test: the process is ended
// then (after the failure is reported), since the application can neither
// be joined nor destroyed while its loop still runs.
//
// Thread rules: the test's thread calls every member.
#ifndef VISTREL_APPLICATION_THREAD_H
#define VISTREL_APPLICATION_THREAD_H

#include <atomic>
#include <thread>

class BApplication;

class ApplicationThread {
public:
	explicit ApplicationThread(BApplication* app);
	~ApplicationThread();

	void Start();
	// True when Run() returned within the bound.
	bool WaitForEnd(int timeoutMs = 10000);
	bool HasEnded() const { return fEnded; }
	// Asks the application to quit and waits for the loop to end.
	bool Quit(int timeoutMs = 10000);

	ApplicationThread(const ApplicationThread&) = delete;
	ApplicationThread& operator=(const ApplicationThread&) = delete;

private:
	BApplication* fApp;
	std::thread fThread;
	std::atomic<bool> fEnded{false};
};

#endif
