// A test fixture with an Xvfb of the test's own and an application on it
// whose loop runs on a thread of its own, so that the test's thread can
// drive windows and check what the server shows. One application per test.
#ifndef VISTREL_TESTS_XVFB_APP_TEST_H
#define VISTREL_TESTS_XVFB_APP_TEST_H

#include "Application.h"
#include "ApplicationThread.h"
#include "TestApplication.h"
#include "View.h"
#include "Window.h"
#include "XTools.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

class XvfbAppTest : public XvfbTest {
protected:
	void SetUp() override
	{
		XvfbTest::SetUp();
		if (HasFatalFailure())
			return;
		Server().UseForThisProcess();
		ASSERT_EQ(fApplication.Start("application/x-vnd.vistrel-x11-test"), B_OK);
		fApp = fApplication.App();
		fRunner = fApplication.Runner();
	}
	void TearDown() override
	{
		fApplication.Quit();
		XvfbTest::TearDown();
	}

	// A window "Vistrel" at (100, 100), 206 × 107, with the view in it:
	// shown, and mapped on the server when this returns true.
	bool ShowWindowWith(BView* view)
	{
		fWindow = new BWindow(BRect(100, 100, 305, 206), "Vistrel", B_TITLED_WINDOW, 0);
		fWindow->AddChild(view);
		fWindow->Show();
		return XTools::WaitForWindow(Server(), "Vistrel", 5000, nullptr);
	}

	TestApplication fApplication;
	BApplication* fApp = nullptr;
	ApplicationThread* fRunner = nullptr;
	BWindow* fWindow = nullptr;
};

#endif
