/*
 * Runs an application's loop on a second thread and learns of its end by polling fEnded, which
 * that thread sets once Run() has returned. Before Start(), and again after the join, there is no
 * thread to wait for and the waits succeed at once.
 */
#include "ApplicationThread.h"

#include "Application.h"
#include "Message.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

ApplicationThread::ApplicationThread(BApplication* app)
	: fApp(app)
{
}

ApplicationThread::~ApplicationThread()
{
	// Destroying a std::thread that is still joinable terminates the process, so the loop is ended
	// and joined first.
	if (fThread.joinable() && !Quit())
		fprintf(stderr, "the application's loop did not end\n");
}

void
ApplicationThread::Start()
{
	fThread = std::thread([this] {
		fApp->Run();
		fEnded = true;
	});
}

bool
ApplicationThread::WaitForEnd(int timeoutMs)
{
	if (!fThread.joinable())
		return true;
	for (int waited = 0; !fEnded && waited < timeoutMs; waited += 5) {
		struct timespec ts = {0, 5000000L};
		nanosleep(&ts, nullptr);
	}
	if (!fEnded) {
		ADD_FAILURE() << "BApplication::Run() did not return within " << timeoutMs << " ms";
		fflush(stdout);
		// Neither joinable nor destructible while it runs: end the test
		// process, which CTest reports as a failure.
		_Exit(1);
	}
	fThread.join();
	return true;
}

bool
ApplicationThread::Quit(int timeoutMs)
{
	if (!fThread.joinable())
		return true;
	if (!fEnded)
		fApp->PostMessage(B_QUIT_REQUESTED);
	return WaitForEnd(timeoutMs);
}
