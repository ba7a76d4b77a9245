/*
 * Runs a server for each test and, on request, a window manager on it.
 */
#include "XvfbTest.h"

#include <utility>

XvfbTest::XvfbTest(std::vector<std::string> serverArguments)
	: fServer(std::move(serverArguments))
{
}

void
XvfbTest::SetUp()
{
	std::string error;
	ASSERT_TRUE(fServer.Start(&error)) << error;
}

void
XvfbTest::TearDown()
{
	// The window manager ends before the server it was started on.
	fWindowManager.Stop();
	fServer.Stop();
}

bool
XvfbTest::StartedWindowManager(const std::string& program)
{
	StartWindowManager(program);
	// A skip or failed assertion returns only from StartWindowManager(), so its outcome is read
	// back here.
	return !IsSkipped() && !HasFatalFailure();
}

void
XvfbTest::StartWindowManager(const std::string& program)
{
	if (!WindowManager::Installed(program))
		GTEST_SKIP() << program << " is not installed; the test needs that window manager";
	std::string error;
	ASSERT_TRUE(fWindowManager.Start(Server(), program, &error)) << error;
}
