// The X11 back end's connection when its server goes away, below the window
// system: the connection is told once, whichever of its threads finds it
// broken first (the event thread, or another thread in the middle of a
// round trip); the other threads' calls come back; and the connection's end
// finds its event thread ended. The server is stopped under it a number of
// times, with and without a thread that keeps making round trips, so that
// both orders come up.
// The test kit first: Xlib's None, which the back end's headers bring,
// would stand for a name of GoogleTest's own.
#include "Eventually.h"
#include "XvfbTest.h"

#include "X11Connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kRounds = 12;

uint8
no_nearest(uint8, uint8, uint8)
{
	return 0;
}

class X11ConnectionLostTest : public XvfbTest {
protected:
	// Opens a connection to the server, whose loss is counted.
	X11Connection* Open()
	{
		Server().UseForThisProcess();
		DisplayBackEnd::Program program{"connection-test", "Test"};
		DisplayBackEnd::Palette palette;
		palette.nearest = &no_nearest;
		X11Connection* connection = nullptr;
		std::string failure;
		EXPECT_EQ(X11Connection::Open(program, palette,
					  [this](const std::string& line) {
						  std::lock_guard<std::mutex> locked(fMutex);
						  fTold++;
						  fLine = line;
					  },
					  &connection, &failure),
			B_OK)
			<< failure;
		return connection;
	}

	int Told()
	{
		std::lock_guard<std::mutex> locked(fMutex);
		return fTold;
	}

	std::mutex fMutex;
	int fTold = 0;
	std::string fLine;
};

TEST_F(X11ConnectionLostTest, TheLossIsToldOnceTheOtherCallsComeBackAndTheEndFindsNoThreadLeft)
{
	for (int round = 0; round < kRounds; round++) {
		SCOPED_TRACE("round " + std::to_string(round));
		{
			std::lock_guard<std::mutex> locked(fMutex);
			fTold = 0;
			fLine.clear();
		}
		X11Connection* connection = Open();
		ASSERT_NE(connection, nullptr);
		// The pointer's own connection is opened too.
		connection->ReadPointer();
		std::atomic<bool> stop{false};
		std::thread busy;
		if (round % 2 == 1) {
			// As the back end's own callers do, it asks first: Xlib takes
			// requests on a broken connection only until its buffer is full.
			busy = std::thread([&] {
				while (!stop && !connection->IsLost())
					XSync(connection->XDisplay(), False);
			});
		}
		std::string display = Server().Name();
		Server().Stop();

		EXPECT_TRUE(eventually([&] { return Told() > 0; }));
		stop = true;
		if (busy.joinable())
			busy.join();
		// Calls made after the loss come back at once, on either connection.
		XSync(connection->XDisplay(), False);
		connection->ReadPointer();
		delete connection;
		EXPECT_EQ(Told(), 1);
		EXPECT_EQ(fLine, "the connection to display \"" + display + "\" was lost");

		std::string error;
		ASSERT_TRUE(Server().Start(&error)) << error;
	}
}

} // namespace
