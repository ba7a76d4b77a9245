// A test's own application: made under a signature, its loop run on a
// thread of its own (ApplicationThread) until Quit() or the object's end.
// The fixtures on the headless display and on an Xvfb keep one each.
//
// Thread rules: the test's thread calls every member.
#ifndef VISTREL_TESTS_TEST_APPLICATION_H
#define VISTREL_TESTS_TEST_APPLICATION_H

#include "SupportDefs.h"

class ApplicationThread;
class BApplication;

class TestApplication {
public:
	TestApplication() = default;
	~TestApplication() { Quit(); }

	// B_OK with the loop running, or the application's InitCheck() status
	// (and nothing runs).
	status_t Start(const char* signature);
	// Asks the application to quit, waits (bounded) for its loop and
	// deletes it; nothing when it does not run.
	void Quit();

	BApplication* App() const { return fApp; }
	ApplicationThread* Runner() const { return fRunner; }

	TestApplication(const TestApplication&) = delete;
	TestApplication& operator=(const TestApplication&) = delete;

private:
	BApplication* fApp = nullptr;
	ApplicationThread* fRunner = nullptr;
};

#endif
