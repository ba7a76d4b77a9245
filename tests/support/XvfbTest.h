// A test fixture with an Xvfb of the test's own (XvfbServer), and at the
// test's asking a window manager (openbox, or another) on it; a test that
// asks for a window manager that is not installed is skipped, with a
// message. SetUp() starts the server (at the depth and with the arguments
// the test set first); TearDown() stops the window manager and the server.
// Tests reach the server as Server(). Nothing here changes this process's
// $DISPLAY: the programs a test starts are told the server's name.
//
// Thread rules: the test's thread calls these.
#ifndef VISTREL_TESTS_XVFB_TEST_H
#define VISTREL_TESTS_XVFB_TEST_H

#include "WindowManager.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class XvfbTest : public ::testing::Test {
protected:
	// The server's extra arguments, as XvfbServer takes them.
	explicit XvfbTest(std::vector<std::string> serverArguments = {});

	void SetUp() override;
	void TearDown() override;
	XvfbServer& Server() { return fServer; }

	// Starts the window manager (openbox unless another is named); false
	// when the test was skipped (the program is not installed) or failed,
	// and is to return.
	bool StartedWindowManager(const std::string& program = "openbox");

	WindowManager fWindowManager;

private:
	void StartWindowManager(const std::string& program);

	XvfbServer fServer;
};

#endif
