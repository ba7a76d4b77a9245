// A drop target of a test's own on the test's Xvfb: another X client, as a
// file manager or a desktop would be, that speaks XDND (version 5) and
// notes what it hears.
//
// Its window announces XdndAware, or, when made with a proxy, names in
// XdndProxy a second window that announces XdndAware (and names itself in
// its own XdndProxy), as desktops do with the root window. Then the window
// belongs to a second connection that never reads: only a source that
// follows the proxy reaches the probe at all. It
// takes any drag that offers the type it wants: it answers each position
// with XdndStatus (accept), fetches the data on the drop (whole, or in parts
// by INCR), keeps it, and answers XdndFinished.
//
// Thread rules: the probe's thread reads its connection and writes the
// notes under fMutex; the test's thread reads them through the functions
// below. The destructor stops the thread (bounded: the thread polls with a
// short time-out) and closes the connection.
#ifndef VISTREL_XDND_PROBE_H
#define VISTREL_XDND_PROBE_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class XvfbServer;

class XdndProbe {
public:
	// One XDND message as it came.
	struct Note {
		std::string type;        // "XdndEnter", "XdndPosition", "XdndLeave", "XdndDrop"
		unsigned long about = 0; // its window field
	};

	XdndProbe() = default;
	~XdndProbe();

	// Opens the window at (x, y), width × height, mapped; false when the
	// server cannot be reached.
	bool Open(const XvfbServer& server, int x, int y, int width, int height, bool withProxy,
		const std::string& type);
	void Close();

	unsigned long TargetWindow() const { return fWindow; }
	unsigned long ProxyWindow() const { return fProxy; }
	std::vector<Note> Notes();
	// The data of the last drop, and whether it came in parts.
	std::vector<char> Dropped();
	bool CameInParts();
	int CountDrops();

	XdndProbe(const XdndProbe&) = delete;
	XdndProbe& operator=(const XdndProbe&) = delete;

private:
	void Run();

	void* fDisplay = nullptr;
	// The connection of the window behind a proxy.
	void* fOther = nullptr;
	unsigned long fWindow = 0;
	unsigned long fProxy = 0;
	std::string fType;
	std::thread fThread;
	std::atomic<bool> fStop{false};

	std::mutex fMutex;
	std::vector<Note> fNotes;
	std::vector<char> fDropped;
	bool fInParts = false;
	int fDrops = 0;
};

#endif
