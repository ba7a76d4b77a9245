#include "X11AppTest.h"

#include <utility>

X11AppTest::X11AppTest(std::vector<std::string> serverArguments, XvfbServer::Reach reach)
	:
	XvfbTest(std::move(serverArguments)),
	fReach(reach)
{
}

void
X11AppTest::SetUp()
{
	XvfbTest::SetUp();
	if (!HasFatalFailure())
		Server().UseForThisProcess(fReach);
}

void
X11AppTest::TearDown()
{
	QuitApplication();
	XvfbTest::TearDown();
}
