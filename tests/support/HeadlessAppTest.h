// A test fixture with an application on the headless display whose loop
// runs on a thread of its own (TestApplication): SetUp() makes it and
// starts its loop, TearDown() quits the loop and deletes it.
//
// Thread rules: those of TestApplication.
#ifndef VISTREL_TESTS_HEADLESS_APP_TEST_H
#define VISTREL_TESTS_HEADLESS_APP_TEST_H

#include "HeadlessDisplay.h"
#include "TestApplication.h"

#include <gtest/gtest.h>

class HeadlessAppTest : public ::testing::Test, protected TestApplication {
protected:
	void SetUp() override;
	void TearDown() override;
};

#endif
