/*
 * Selects the headless display before starting the application, and quits it after the test.
 */
#include "HeadlessAppTest.h"

void
HeadlessAppTest::SetUp()
{
	HeadlessDisplay::Use();
	StartApplication("application/x-vnd.vistrel-headless-test");
}

void
HeadlessAppTest::TearDown()
{
	QuitApplication();
}
