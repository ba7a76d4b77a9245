// What the application fixtures share (HeadlessAppTest, X11AppTest): an
// application in this process, made for whatever display the process is
// set to use, whose loop runs on a thread of its own (ApplicationThread),
// so that the test's thread can drive windows and check what they did. One
// application per test. A fixture inherits this beside its test class.
//
// Thread rules: the test's thread calls StartApplication() and
// QuitApplication(); fApp is the application that the windows of the test
// belong to, fRunner the thread its loop runs on.
#ifndef VISTREL_TESTS_TEST_APPLICATION_H
#define VISTREL_TESTS_TEST_APPLICATION_H

#include "Application.h"
#include "ApplicationThread.h"

class TestApplication {
protected:
	// Makes the application and starts its loop; a failure is a fatal
	// failure of the test.
	void StartApplication(const char* signature);
	// Quits the loop, bounded, and deletes the application; nothing when
	// none was made.
	void QuitApplication();

	BApplication* fApp = nullptr;
	ApplicationThread* fRunner = nullptr;
};

#endif
