// A test fixture for the platform's windows on a real X server: an Xvfb of
// the test's own with, at the test's asking, a window manager (XvfbTest),
// and an application in this process that opens it, whose loop runs on a
// thread of its own (TestApplication).
//
// SetUp() starts the server and points this process's $DISPLAY at it; the
// test (or the fixture derived from this one) then calls
// StartApplication(), once the server is as it wants it, and may show a
// window with one view in it (ShowWindowWith()). TearDown() quits
// the application's loop, deletes it, and stops the window manager and the
// server.
//
// Thread rules: those of TestApplication and XvfbTest.
#ifndef VISTREL_TESTS_X11_APP_TEST_H
#define VISTREL_TESTS_X11_APP_TEST_H

#include "TestApplication.h"
#include "XvfbTest.h"

class BView;
class BWindow;

#include <string>
#include <vector>

class X11AppTest : public XvfbTest, protected TestApplication {
protected:
	// The server's extra arguments (as XvfbServer takes them), and how the
	// application reaches it.
	explicit X11AppTest(std::vector<std::string> serverArguments = {},
		XvfbServer::Reach reach = XvfbServer::Reach::kLocal);

	void SetUp() override;
	void TearDown() override;

	// A window "Vistrel" at (100, 100), 206 × 107, with the view in it, as
	// fWindow: shown, and mapped on the server when this returns true.
	bool ShowWindowWith(BView* view);

	BWindow* fWindow = nullptr;

private:
	XvfbServer::Reach fReach;
};

#endif
