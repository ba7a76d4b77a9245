// A fixture for tests of the platform's windows on a real X server: an Xvfb
// of the test's own (at the depth the test sets first), this process's
// application on it, run on a thread of its own, and at the test's asking a
// window manager (openbox, or another) on the same server; the test is
// skipped, with a message, when that window manager is not installed.
//
// Thread rules: the test's thread calls these; the application's loop runs
// on the runner's thread.
#ifndef VISTREL_X11_APP_TEST_H
#define VISTREL_X11_APP_TEST_H

#include "Application.h"
#include "ApplicationThread.h"
#include "WindowManager.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

class X11AppTest : public XvfbTest {
protected:
	void SetUp() override
	{
		XvfbTest::SetUp();
		if (!HasFatalFailure())
			Server().UseForThisProcess();
	}
	void TearDown() override
	{
		if (fRunner != nullptr)
			fRunner->Quit();
		delete fRunner;
		delete fApp;
		fWindowManager.Stop();
		XvfbTest::TearDown();
	}

	// Makes the application (once the server is as the test wants it) and
	// runs it.
	void StartApplication(const char* signature)
	{
		fApp = new BApplication(signature);
		ASSERT_EQ(fApp->InitCheck(), B_OK);
		fRunner = new ApplicationThread(fApp);
		fRunner->Start();
	}

	// Starts the window manager (openbox unless another is named); false
	// when the test was skipped (the program is not installed) or failed,
	// and is to return.
	bool StartedWindowManager(const std::string& program = "openbox")
	{
		StartWindowManager(program);
		return !IsSkipped() && !HasFatalFailure();
	}

	BApplication* fApp = nullptr;
	ApplicationThread* fRunner = nullptr;
	WindowManager fWindowManager;

private:
	void StartWindowManager(const std::string& program)
	{
		if (!WindowManager::Installed(program))
			GTEST_SKIP() << program << " is not installed; the test needs that window manager";
		std::string error;
		ASSERT_TRUE(fWindowManager.Start(Server(), program, &error)) << error;
	}
};

#endif
