// eyes-cpu-bench: what the running program costs. For panels of 2, 16 and
// 100 eyes it starts the program under an Xvfb of its own and reads the
// program's CPU time from /proc while the pointer rests, while this harness
// moves the pointer every 30 ms, and while the eyes wander (after 500 still
// ticks); it also times the start until the first eye is on the screen.
//
// The CPU time is utime + stime of /proc/<pid>/stat (10 ms steps), and for
// finer figures the sum over the program's threads of the time on the CPU
// in /proc/<pid>/task/*/schedstat (nanoseconds). The program's write calls
// (syscw of /proc/<pid>/io) count what it sends the server: one for each
// picture pushed and each pointer query, so that a cost can be set against
// the frames it bought.
//
//   eyes-cpu-bench [--eyes N,N,...] [--seconds S] [--no-wandering]
//
// --eyes picks the panels (default 2,16,100), --seconds measures each state
// for S seconds instead of the defaults below (the rest for 14 s at most:
// after 500 still ticks the eyes wander), --no-wandering leaves out the
// wandering state and the 16 s of still ticks it needs.
#include "ChildProcess.h"
#include "TemporaryHome.h"
#include "XTools.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
	std::vector<int> eyes{2, 16, 100};
	int restSeconds = 14;
	int trackSeconds = 20;
	int wanderSeconds = 20;
	bool wandering = true;
};

// 500 still ticks of 30 ms and a little more for the ticks' own time.
constexpr int kUntilWanderingMs = 16000;
constexpr int kMoveIntervalMs = 30;

double now_seconds()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

void pause_ms(int ms)
{
	struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
	nanosleep(&ts, nullptr);
}

// The process's user and system time from /proc/<pid>/stat, in seconds.
double stat_cpu_seconds(pid_t pid)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/%d/stat", (int)pid);
	FILE* file = fopen(path, "r");
	if (file == nullptr)
		return NAN;
	char line[2048];
	size_t got = fread(line, 1, sizeof(line) - 1, file);
	fclose(file);
	line[got] = '\0';
	// The name in parentheses may hold spaces; the fields follow the last
	// parenthesis, starting with field 3 (the state).
	char* fields = strrchr(line, ')');
	if (fields == nullptr)
		return NAN;
	unsigned long utime = 0, stime = 0;
	if (sscanf(fields + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
			&stime) != 2)
		return NAN;
	return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

// The time on the CPU of the process's live threads, in seconds.
double schedstat_cpu_seconds(pid_t pid)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/%d/task", (int)pid);
	DIR* tasks = opendir(path);
	if (tasks == nullptr)
		return NAN;
	double total = 0;
	while (struct dirent* task = readdir(tasks)) {
		if (task->d_name[0] == '.')
			continue;
		std::string file = std::string(path) + "/" + task->d_name + "/schedstat";
		FILE* stat = fopen(file.c_str(), "r");
		if (stat == nullptr)
			continue;
		unsigned long long onCpu = 0;
		if (fscanf(stat, "%llu", &onCpu) == 1)
			total += onCpu / 1e9;
		fclose(stat);
	}
	closedir(tasks);
	return total;
}

// The program's write system calls so far, or NAN.
double write_calls(pid_t pid)
{
	char path[64];
	snprintf(path, sizeof(path), "/proc/%d/io", (int)pid);
	FILE* file = fopen(path, "r");
	if (file == nullptr)
		return NAN;
	char line[128];
	double calls = NAN;
	while (fgets(line, sizeof line, file) != nullptr) {
		unsigned long long value = 0;
		if (sscanf(line, "syscw: %llu", &value) == 1)
			calls = (double)value;
	}
	fclose(file);
	return calls;
}

struct Share {
	double stat = NAN;
	double schedstat = NAN;
	// Write calls per second.
	double writes = NAN;
};

// The program's CPU time per second of wall time over the span, in per
// cent of one core.
Share measure(pid_t pid, int seconds)
{
	double wall0 = now_seconds();
	double stat0 = stat_cpu_seconds(pid);
	double sched0 = schedstat_cpu_seconds(pid);
	double writes0 = write_calls(pid);
	pause_ms(seconds * 1000);
	double wall = now_seconds() - wall0;
	Share share;
	share.stat = 100 * (stat_cpu_seconds(pid) - stat0) / wall;
	share.schedstat = 100 * (schedstat_cpu_seconds(pid) - sched0) / wall;
	share.writes = (write_calls(pid) - writes0) / wall;
	return share;
}

void warp(Display* display, int x, int y)
{
	XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
	XFlush(display);
}

// Moves the pointer every 30 ms on a circle around a point, from a thread
// of the harness with a connection of its own.
class PointerMover {
public:
	explicit PointerMover(const XvfbServer& server) : fServer(server) {}
	~PointerMover() { Stop(); }

	void Start(int cx, int cy)
	{
		fRunning = true;
		fThread = std::thread([this, cx, cy] {
			Display* display = XOpenDisplay(fServer.Name().c_str());
			if (display == nullptr)
				return;
			for (int step = 0; fRunning; step++) {
				double angle = step * 0.2;
				warp(display, cx + (int)(300 * cos(angle)), cy + (int)(300 * sin(angle)));
				pause_ms(kMoveIntervalMs);
			}
			XCloseDisplay(display);
		});
	}
	void Stop()
	{
		fRunning = false;
		if (fThread.joinable())
			fThread.join();
	}

private:
	const XvfbServer& fServer;
	std::atomic<bool> fRunning{false};
	std::thread fThread;
};

// True once the first eye of a window at (100, 100) shows anything but the
// panel's black.
bool first_eye_drawn(Display* display)
{
	XImage* image = XGetImage(display, DefaultRootWindow(display), 100, 100, 100, 100,
		AllPlanes, ZPixmap);
	if (image == nullptr)
		return false;
	bool drawn = false;
	for (int y = 0; y < 100 && !drawn; y += 2)
		for (int x = 0; x < 100 && !drawn; x += 2)
			drawn = (XGetPixel(image, x, y) & 0xffffff) != 0;
	XDestroyImage(image);
	return drawn;
}

struct Figures {
	int eyes = 0;
	double firstFrameMs = NAN;
	Share rest, tracking, wandering;
};

bool run(const XvfbServer& server, Display* display, const Options& options, int eyes,
	Figures* figures)
{
	figures->eyes = eyes;
	TemporaryHome home;
	std::vector<std::string> argv = {VISTREL_PATH};
	if (eyes != 2)
		argv = {BENCH_HOST_PATH, std::to_string(eyes)};
	std::vector<std::string> environment = home.Environment();
	environment.push_back("DISPLAY=" + server.Name());
	environment.push_back("VISTREL_DISPLAY=");
	ChildProcess program(argv, environment);
	// The pointer rests off the first eye, on the screen's black.
	warp(display, 1270, 1010);
	double start = now_seconds();
	if (!program.Start()) {
		fprintf(stderr, "eyes-cpu-bench: cannot start %s\n", argv[0].c_str());
		return false;
	}
	while (!first_eye_drawn(display)) {
		if (now_seconds() - start > 30) {
			fprintf(stderr, "eyes-cpu-bench: no eye on the screen after 30 s\n");
			return false;
		}
		pause_ms(1);
	}
	figures->firstFrameMs = (now_seconds() - start) * 1000;
	unsigned long window = 0;
	XTools::WaitForWindow(server, "Vistrel", 10000, &window);
	pause_ms(1000);

	// At rest: right after a move, before the 500 still ticks are over.
	warp(display, 1200, 900);
	pause_ms(500);
	figures->rest = measure(program.Pid(), options.restSeconds);

	PointerMover mover(server);
	mover.Start(640, 512);
	pause_ms(200);
	figures->tracking = measure(program.Pid(), options.trackSeconds);
	mover.Stop();

	if (options.wandering) {
		pause_ms(kUntilWanderingMs);
		figures->wandering = measure(program.Pid(), options.wanderSeconds);
	}

	if (window != 0)
		XTools::SendDeleteWindow(server, window);
	program.Wait(10000);
	return true;
}

bool parse_options(int argc, char** argv, Options* options)
{
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (arg == "--no-wandering") {
			options->wandering = false;
		} else if (arg == "--seconds" && i + 1 < argc) {
			int seconds = atoi(argv[++i]);
			if (seconds < 1 || seconds > 600)
				return false;
			options->trackSeconds = options->wanderSeconds = seconds;
			options->restSeconds = seconds < 14 ? seconds : 14;
		} else if (arg == "--eyes" && i + 1 < argc) {
			options->eyes.clear();
			for (char* item = strtok(argv[++i], ","); item != nullptr;
					item = strtok(nullptr, ",")) {
				int eyes = atoi(item);
				if (eyes < 1 || eyes > 256)
					return false;
				options->eyes.push_back(eyes);
			}
			if (options->eyes.empty())
				return false;
		} else {
			return false;
		}
	}
	return true;
}

}

int main(int argc, char** argv)
{
	Options options;
	if (!parse_options(argc, argv, &options)) {
		fputs("usage: eyes-cpu-bench [--eyes N,N,...] [--seconds S] [--no-wandering]\n", stderr);
		return 2;
	}
	XvfbServer server;
	std::string error;
	if (!server.Start(&error)) {
		fprintf(stderr, "eyes-cpu-bench: no Xvfb: %s\n", error.c_str());
		return 1;
	}
	Display* display = XOpenDisplay(server.Name().c_str());
	if (display == nullptr) {
		fprintf(stderr, "eyes-cpu-bench: cannot open %s\n", server.Name().c_str());
		return 1;
	}

	printf("CPU time of the program per second of wall time, %% of one core\n");
	printf("(/proc/<pid>/stat utime+stime; in brackets the threads' schedstat)\n");
	printf("rest %d s, tracking %d s (pointer moved every %d ms), wandering %d s\n\n",
		options.restSeconds, options.trackSeconds, kMoveIntervalMs,
		options.wandering ? options.wanderSeconds : 0);
	printf("%5s  %12s  %18s  %18s  %18s\n", "eyes", "first frame", "at rest", "tracking",
		"wandering");
	fflush(stdout);
	int status = 0;
	for (int eyes : options.eyes) {
		Figures f;
		if (!run(server, display, options, eyes, &f)) {
			status = 1;
			continue;
		}
		printf("%5d  %9.1f ms  %6.3f%% [%6.3f%%]  %6.3f%% [%6.3f%%]  %6.3f%% [%6.3f%%]\n", f.eyes,
			f.firstFrameMs, f.rest.stat, f.rest.schedstat, f.tracking.stat, f.tracking.schedstat,
			f.wandering.stat, f.wandering.schedstat);
		printf("%5s  %12s  %12.0f/s  %16.0f/s  %16.0f/s  writes to the server\n", "", "",
			f.rest.writes, f.tracking.writes, f.wandering.writes);
		fflush(stdout);
	}
	XCloseDisplay(display);
	server.Stop();
	return status;
}
