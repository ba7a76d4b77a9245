/*
 * Ties the server's life to the application's: the server comes up first and goes last, as the
 * application holds a connection to it in between.
 */
#include "X11AppTest.h"

#include "View.h"
#include "Window.h"
#include "XTools.h"

#include <utility>

namespace {

// How long a shown window may take to be mapped on the server.
constexpr int kShowTimeoutMs = 5000;

}

X11AppTest::X11AppTest(std::vector<std::string> serverArguments, XvfbServer::Reach reach)
	: XvfbTest(std::move(serverArguments))
	, fReach(reach)
{
}

void
X11AppTest::SetUp()
{
	XvfbTest::SetUp();
	// A fatal failure in the base's SetUp() returns only from that function, so it is asked for
	// here before the server is used.
	if (!HasFatalFailure())
		Server().UseForThisProcess(fReach);
}

void
X11AppTest::TearDown()
{
	// Before the server stops, so that the loop does not lose its connection while running.
	QuitApplication();
	XvfbTest::TearDown();
}

bool
X11AppTest::ShowWindowWith(BView* view)
{
	fWindow = new BWindow(BRect(100, 100, 305, 206), "Vistrel", B_TITLED_WINDOW, 0);
	fWindow->AddChild(view);
	fWindow->Show();
	return XTools::WaitForWindow(Server(), "Vistrel", kShowTimeoutMs, nullptr);
}
