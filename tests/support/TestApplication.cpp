#include "TestApplication.h"

#include "Application.h"
#include "ApplicationThread.h"

status_t TestApplication::Start(const char* signature)
{
	Quit();
	fApp = new BApplication(signature);
	status_t status = fApp->InitCheck();
	if (status != B_OK) {
		delete fApp;
		fApp = nullptr;
		return status;
	}
	fRunner = new ApplicationThread(fApp);
	fRunner->Start();
	return B_OK;
}

void TestApplication::Quit()
{
	if (fRunner != nullptr)
		fRunner->Quit();
	delete fRunner;
	fRunner = nullptr;
	delete fApp;
	fApp = nullptr;
}
