// A fixture for tests of the platform's windows on a real X server: an Xvfb
// of the test's own (at the depth the test sets first), this process's
// application on it, run on a thread of its own, and at the test's asking a
// window manager (openbox) on the same server; the test is skipped, with a
// message, when openbox is not installed.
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

	// Starts openbox; false when the test was skipped (no openbox) or
	// failed, and is to return.
	bool StartedWindowManager()
	{
		StartWindowManager();
		return !IsSkipped() && !HasFatalFailure();
	}

	BApplication* fApp = nullptr;
	ApplicationThread* fRunner = nullptr;
	WindowManager fWindowManager;

private:
	void StartWindowManager()
	{
		if (!WindowManager::Installed("openbox"))
			GTEST_SKIP() << "openbox is not installed; the test needs a window manager";
		std::string error;
		ASSERT_TRUE(fWindowManager.Start(Server(), "openbox", &error)) << error;
	}
};

#endif
