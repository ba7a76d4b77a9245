// A test fixture with an application on the headless display whose loop
// runs on a thread of its own (ApplicationTest): SetUp() makes it and starts
// its loop, TearDown() quits the loop and deletes it.
//
// Thread rules: those of ApplicationTest.
#ifndef VISTREL_TESTS_HEADLESS_APP_TEST_H
#define VISTREL_TESTS_HEADLESS_APP_TEST_H

#include "ApplicationTest.h"
#include "HeadlessDisplay.h"

class HeadlessAppTest : public ApplicationTest {
protected:
	void SetUp() override;
	void TearDown() override;
};

#endif
