// An Xvfb server of a test's own.
//
// Start() picks a display number that no lock file or socket claims
// (/tmp/.X<N>-lock, /tmp/.X11-unix/X<N>), starts
// "Xvfb :N -screen 0 1280x1024x24 -noreset -nolisten tcp" (another depth
// when SetDepth() asked for one, and any extra arguments the server was
// made with) as a ChildProcess, so that it dies
// with the test, and waits (bounded) until it accepts connections; should
// another server take the number first, it tries the next. Stop() (and the
// destructor) ends the server and waits for it, bounded. Nothing here
// touches a display it did not start: the environment's $DISPLAY is
// ignored, and UseForThisProcess() points $DISPLAY at this server only.
//
// Thread rules: one thread uses a server object at a time.
#ifndef VISTREL_XVFB_SERVER_H
#define VISTREL_XVFB_SERVER_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

class ChildProcess;

class XvfbServer {
public:
	static constexpr int kWidth = 1280;
	static constexpr int kHeight = 1024;
	static constexpr int kDefaultDepth = 24;

	// How a client reaches the server: through its local socket, or over
	// TCP (for a server made with {"-listen", "tcp"}), which cannot share
	// this machine's memory with it.
	enum class Reach { kLocal, kOverTcp };

	XvfbServer();
	// Arguments for the server after the usual ones, such as
	// {"-extension", "MIT-SHM"} for a server without shared memory, or
	// {"-listen", "tcp"} for one that also takes TCP connections (on port
	// 6000 + Number()).
	explicit XvfbServer(std::vector<std::string> extraArguments);
	~XvfbServer();

	// True once the server accepts connections; *error says why not.
	bool Start(std::string* error);
	// The screen's depth for the next Start(): kDefaultDepth unless set;
	// 16 gives a TrueColor screen of 5, 6 and 5 bits, 8 a PseudoColor one.
	void SetDepth(int depth) { fDepth = depth; }
	// More arguments for the next Start(), after those given already.
	void AddArguments(const std::vector<std::string>& arguments)
	{
		fExtraArguments.insert(fExtraArguments.end(), arguments.begin(), arguments.end());
	}
	int Depth() const { return fDepth; }
	void Stop();
	bool IsRunning() const { return fNumber >= 0; }

	int Number() const { return fNumber; }
	// ":N", or "127.0.0.1:N" over TCP.
	std::string Name(Reach reach = Reach::kLocal) const;
	// The server's process, or -1 when it is not running (for benchmarks
	// that read its CPU time).
	pid_t Pid() const;
	// Sets $DISPLAY to this server and clears VISTREL_DISPLAY, so that an
	// application made afterwards in this process opens this server.
	void UseForThisProcess(Reach reach = Reach::kLocal) const;

	XvfbServer(const XvfbServer&) = delete;
	XvfbServer& operator=(const XvfbServer&) = delete;

private:
	bool TryNumber(int number, std::string* error);

	std::vector<std::string> fExtraArguments;
	int fDepth = kDefaultDepth;
	std::unique_ptr<ChildProcess> fProcess;
	int fNumber = -1;
};

#endif
