// An Xvfb server of a test's own.
//
// Start() picks a display number that no lock file or socket claims
// (/tmp/.X<N>-lock, /tmp/.X11-unix/X<N>), starts
// "Xvfb :N -screen 0 1280x1024x24 -noreset -nolisten tcp" (another depth
// when SetDepth() asked for one, and any extra arguments the server was
// made with), and waits
// (bounded) until it accepts connections; should another server take the
// number first, it tries the next. Stop() (and the destructor) ends the
// server and waits for it. Nothing here touches a display it did not start:
// the environment's $DISPLAY is ignored, and UseForThisProcess() points
// $DISPLAY at this server only.
//
// XvfbTest is a GoogleTest fixture that starts a server in SetUp() and
// stops it in TearDown(); tests reach it as Server().
//
// Thread rules: one thread uses a server object at a time.
#ifndef VISTREL_XVFB_SERVER_H
#define VISTREL_XVFB_SERVER_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

class XvfbServer {
public:
	static constexpr int kWidth = 1280;
	static constexpr int kHeight = 1024;

	XvfbServer() = default;
	// Arguments for the server after the usual ones, such as
	// {"-extension", "MIT-SHM"} for a server without shared memory, or
	// {"-listen", "tcp"} for one that also takes TCP connections (on port
	// 6000 + Number()).
	explicit XvfbServer(std::vector<std::string> extraArguments);
	~XvfbServer();

	// True once the server accepts connections; *error says why not.
	bool Start(std::string* error);
	// The screen's depth for the next Start(): 24 unless set; 16 gives a
	// TrueColor screen of 5, 6 and 5 bits, 8 a PseudoColor one.
	void SetDepth(int depth) { fDepth = depth; }
	// More arguments for the next Start(), after those given already.
	void AddArguments(const std::vector<std::string>& arguments)
	{
		fExtraArguments.insert(fExtraArguments.end(), arguments.begin(), arguments.end());
	}
	int Depth() const { return fDepth; }
	void Stop();
	bool IsRunning() const { return fPid > 0; }

	int Number() const { return fNumber; }
	// The server's process, or -1 when it is not running (for benchmarks
	// that read its CPU time).
	pid_t Pid() const { return fPid; }
	// ":N".
	std::string Name() const;
	// Sets $DISPLAY to this server and clears VISTREL_DISPLAY, so that an
	// application made afterwards in this process opens this server.
	void UseForThisProcess() const;

	XvfbServer(const XvfbServer&) = delete;
	XvfbServer& operator=(const XvfbServer&) = delete;

private:
	bool TryNumber(int number, std::string* error);

	std::vector<std::string> fExtraArguments;
	int fDepth = 24;
	pid_t fPid = -1;
	int fNumber = -1;
};

class XvfbTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;
	XvfbServer& Server() { return fServer; }

private:
	XvfbServer fServer;
};

#endif
