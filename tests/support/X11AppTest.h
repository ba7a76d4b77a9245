// A test fixture with an Xvfb of the test's own and an application in this
// process that opens it, whose loop runs on a thread of its own
// (ApplicationTest). SetUp() starts the server, points this process's
// $DISPLAY at it and makes the application; TearDown() quits the
// application's loop, deletes it and stops the server. Tests reach the
// server as Server().
//
// Thread rules: those of ApplicationTest; the server is the test thread's.
#ifndef VISTREL_TESTS_X11_APP_TEST_H
#define VISTREL_TESTS_X11_APP_TEST_H

#include "ApplicationTest.h"
#include "XvfbServer.h"

#include <string>
#include <vector>

class X11AppTest : public ApplicationTest {
protected:
	// The server's extra arguments (as XvfbServer takes them), and how the
	// application reaches it.
	explicit X11AppTest(std::vector<std::string> serverArguments = {},
		XvfbServer::Reach reach = XvfbServer::Reach::kLocal);

	void SetUp() override;
	void TearDown() override;
	XvfbServer& Server() { return fServer; }

private:
	XvfbServer fServer;
	XvfbServer::Reach fReach;
};

#endif
