// A test fixture with an application on the headless display whose loop
// runs on a thread of its own, so that the test's thread can drive windows
// and check what they did. One application per test.
#ifndef VISTREL_TESTS_HEADLESS_APP_TEST_H
#define VISTREL_TESTS_HEADLESS_APP_TEST_H

#include "Application.h"
#include "ApplicationThread.h"
#include "HeadlessDisplay.h"
#include "TestApplication.h"

#include <gtest/gtest.h>

class HeadlessAppTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		HeadlessDisplay::Use();
		ASSERT_EQ(fApplication.Start("application/x-vnd.vistrel-headless-test"), B_OK);
		fApp = fApplication.App();
		fRunner = fApplication.Runner();
	}
	void TearDown() override { fApplication.Quit(); }

	TestApplication fApplication;
	BApplication* fApp = nullptr;
	ApplicationThread* fRunner = nullptr;
};

#endif
