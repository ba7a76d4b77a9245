/*
 * Creates the application before the thread that runs its loop, and takes them down in the
 * opposite order.
 */
#include "TestApplication.h"

#include <gtest/gtest.h>

void
TestApplication::StartApplication(const char* signature)
{
	fApp = new BApplication(signature);
	ASSERT_EQ(fApp->InitCheck(), B_OK);
	fRunner = new ApplicationThread(fApp);
	fRunner->Start();
}

void
TestApplication::QuitApplication()
{
	// A failed InitCheck() returns from StartApplication() with fApp set and no runner, so each is
	// handled by itself.
	if (fRunner != nullptr)
		fRunner->Quit();
	delete fRunner;
	fRunner = nullptr;
	delete fApp;
	fApp = nullptr;
}
