#include "X11AppTest.h"

#include <utility>

X11AppTest::X11AppTest(std::vector<std::string> serverArguments, XvfbServer::Reach reach)
	:
	fServer(std::move(serverArguments)),
	fReach(reach)
{
}

void
X11AppTest::SetUp()
{
	std::string error;
	ASSERT_TRUE(fServer.Start(&error)) << error;
	fServer.UseForThisProcess(fReach);
	StartApplication("application/x-vnd.vistrel-x11-test");
}

void
X11AppTest::TearDown()
{
	QuitApplication();
	fServer.Stop();
}
