// eyes-cpu-bench: what the running program costs, beside floors measured in
// the same run. It starts an Xvfb of its own and, for panels of 2, 16 and
// 100 eyes, the program in it; it reads the CPU time of the program and of
// the X server from /proc while the pointer rests, while the pointer moves
// every 30 ms (through XTEST, as a pointing device moves it) and while the
// eyes wander (after 500 still ticks). It also times the start until both
// eyes are on the screen, beside a baseline program started the same way
// when one is given,
// and the time an eye's frame takes to reach the window's back buffer in a
// running panel of 100 eyes, beside that call's own benchmark. Each
// measurement is repeated for a number of rounds; the figures are the
// minimum and the median of the rounds, and each target of the program is
// printed with the median against its bound, met or missed.
//
// The CPU time is the sum over a process's threads of their time on the CPU
// (task/*/schedstat, nanoseconds); the write calls (syscw) count what the
// program sends the server.
//
//   eyes-cpu-bench [--eyes N,N,...] [--seconds S] [--rounds R] [--no-wandering]
//                  [--baseline PROGRAM]
//
// --eyes picks the panels (default 2,16,100; the targets read the 2 and
// 100), --seconds measures each state for S seconds (default 10), --rounds
// repeats everything R times (default 3), --no-wandering leaves out the
// wandering state and the 16 s of still ticks it needs. --baseline names an
// X client that draws a pair of eyes and takes X's -geometry and -fg
// options (its pupils are drawn in -fg); without it the start is measured
// alone and its target is not judged.
#include "ChildProcess.h"
#include "CpuMeter.h"
#include "DrawProbe.h"
#include "Floor.h"
#include "PointerMover.h"
#include "StartWatch.h"
#include "TemporaryHome.h"
#include "XTools.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <limits.h>
#include <signal.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

struct Options {
	std::vector<int> eyes{2, 16, 100};
	int seconds = 10;
	int rounds = 3;
	bool wandering = true;
	std::string baseline;
};

// 500 still ticks of 30 ms and a little more for the ticks' own time.
constexpr int kUntilWanderingMs = 16000;
constexpr int kStartTimeoutMs = 30000;
// The pointer's circle while tracking: around the screen's middle, never
// over the window.
constexpr int kCircleX = 640;
constexpr int kCircleY = 512;
constexpr int kCircleRadius = 300;

// The targets' bounds.
constexpr double kRestRatioBound = 1.2;
constexpr double kRestServerBound = 0.05;
constexpr double kTrackingProgramBound = 1.0;
constexpr double kTrackingServerBound = 0.4;
constexpr double kHundredEyesBound = 15.0;
constexpr double kDrawRatioBound = 1.5;

void
pause_ms(int ms)
{
	struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
	nanosleep(&pause, nullptr);
}

// A motion of the pointer as a device makes it.
void
move_pointer(Display* display, int x, int y)
{
	XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
	XFlush(display);
}

std::string
self_path()
{
	char path[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
	if (length <= 0)
		return "";
	path[length] = '\0';
	return path;
}

// Figures gathered over the rounds, by name.
class Figures {
public:
	void Add(const std::string& name, double value)
	{
		if (!std::isnan(value))
			fValues[name].push_back(value);
	}
	double Min(const std::string& name) const
	{
		auto found = fValues.find(name);
		if (found == fValues.end() || found->second.empty())
			return NAN;
		return *std::min_element(found->second.begin(), found->second.end());
	}
	double Median(const std::string& name) const
	{
		auto found = fValues.find(name);
		if (found == fValues.end() || found->second.empty())
			return NAN;
		std::vector<double> sorted = found->second;
		std::sort(sorted.begin(), sorted.end());
		size_t n = sorted.size();
		return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
	}
	size_t Count(const std::string& name) const
	{
		auto found = fValues.find(name);
		return found == fValues.end() ? 0 : found->second.size();
	}

private:
	std::map<std::string, std::vector<double>> fValues;
};

// The shares of the processes over one span of the given length, each added
// to the figures under its name (".program", ".writes"), and the server's
// under the first name (".server").
void
measure(const std::vector<std::pair<pid_t, std::string>>& processes, pid_t server, int seconds,
	Figures* figures)
{
	std::vector<CpuMeter> meters;
	std::vector<CpuMeter::Sample> before;
	for (const auto& process : processes) {
		meters.emplace_back(process.first);
		before.push_back(meters.back().Read());
	}
	CpuMeter serverMeter(server);
	CpuMeter::Sample server0 = serverMeter.Read();
	pause_ms(seconds * 1000);
	CpuMeter::Sample server1 = serverMeter.Read();
	for (size_t i = 0; i < processes.size(); i++) {
		CpuMeter::Sample after = meters[i].Read();
		if (processes[i].first <= 0)
			continue;
		figures->Add(processes[i].second + ".program", CpuMeter::Percent(before[i], after));
		figures->Add(processes[i].second + ".writes", CpuMeter::WritesPerSecond(before[i], after));
	}
	figures->Add(processes[0].second + ".server", CpuMeter::Percent(server0, server1));
}

void
measure(pid_t program, pid_t server, int seconds, const std::string& name, Figures* figures)
{
	measure({{program, name}}, server, seconds, figures);
}

class Bench {
public:
	Bench(const Options& options, const XvfbServer& server, Display* display)
		: fOptions(options)
		, fServer(server)
		, fDisplay(display)
		, fWatch(display)
	{
	}

	bool Run();
	void Report() const;

private:
	bool StartBaseline();
	bool StartProgram();
	bool MeasureFloors();
	bool MeasureProgram(int eyes, bool wander);
	bool WaitForClearArea();
	bool MeasureDrawBenchmark();
	std::vector<std::string> Environment(const TemporaryHome& home) const;

	const Options& fOptions;
	const XvfbServer& fServer;
	Display* fDisplay;
	StartWatch fWatch;
	Figures fFigures;
	int fGreyStarts = 0;
	int fStarts = 0;
};

std::vector<std::string>
Bench::Environment(const TemporaryHome& home) const
{
	std::vector<std::string> environment = home.Environment();
	environment.push_back("DISPLAY=" + fServer.Name());
	environment.push_back("VISTREL_DISPLAY=");
	return environment;
}

bool
Bench::WaitForClearArea()
{
	for (int waited = 0; waited < 10000; waited += 10) {
		if (fWatch.AreaIsClear())
			return true;
		pause_ms(10);
	}
	fprintf(stderr, "eyes-cpu-bench: the last window did not go away\n");
	return false;
}

bool
Bench::StartBaseline()
{
	if (fOptions.baseline.empty())
		return true;
	move_pointer(fDisplay, 1270, 1010);
	if (!WaitForClearArea())
		return false;
	ChildProcess baseline({fOptions.baseline, "-geometry", "206x107+100+100", "-fg",
							  StartWatch::kBaselinePupilName},
		{"DISPLAY=" + fServer.Name()});
	double start = CpuMeter::Now();
	if (!baseline.Start()) {
		fprintf(stderr, "eyes-cpu-bench: cannot start %s\n", fOptions.baseline.c_str());
		return false;
	}
	StartWatch::Result result;
	if (!fWatch.WaitForBaseline(start, kStartTimeoutMs, &result)) {
		fprintf(stderr, "eyes-cpu-bench: the baseline's eyes did not show\n");
		return false;
	}
	fFigures.Add("start.baseline", result.bothEyesMs);
	// The baseline keeps no settings: ending it is all.
	kill(baseline.Pid(), SIGTERM);
	baseline.Wait(5000);
	return true;
}

bool
Bench::StartProgram()
{
	move_pointer(fDisplay, 1270, 1010);
	if (!WaitForClearArea())
		return false;
	TemporaryHome home;
	ChildProcess program({VISTREL_PATH}, Environment(home));
	double start = CpuMeter::Now();
	if (!program.Start()) {
		fprintf(stderr, "eyes-cpu-bench: cannot start %s\n", VISTREL_PATH);
		return false;
	}
	StartWatch::Result result;
	if (!fWatch.WaitForProgram(start, kStartTimeoutMs, &result)) {
		fprintf(stderr, "eyes-cpu-bench: the program's eyes did not show\n");
		return false;
	}
	fFigures.Add("start.program", result.bothEyesMs);
	fStarts++;
	if (result.greySeen)
		fGreyStarts++;
	unsigned long window = 0;
	if (XTools::WaitForWindow(fServer, "Vistrel", 10000, &window))
		XTools::SendDeleteWindow(fServer, window);
	program.Wait(10000);
	return true;
}

bool
Bench::MeasureFloors()
{
	std::string self = self_path();
	const char* const floors[] = {"sleepers", "polling", "tracking"};
	for (const char* name : floors) {
		ChildProcess floor({self, "--floor", name}, {"DISPLAY=" + fServer.Name()});
		if (!floor.Start()) {
			fprintf(stderr, "eyes-cpu-bench: cannot start the %s floor\n", name);
			return false;
		}
		pause_ms(500);
		PointerMover mover(fServer.Name());
		if (strcmp(name, "tracking") == 0)
			mover.Start(kCircleX, kCircleY, kCircleRadius);
		pause_ms(200);
		measure(floor.Pid(), fServer.Pid(), fOptions.seconds, std::string("floor.") + name,
			&fFigures);
		mover.Stop();
		kill(floor.Pid(), SIGKILL);
		floor.Wait(5000);
	}
	// What the moves alone cost the server, with no client to see them.
	PointerMover mover(fServer.Name());
	mover.Start(kCircleX, kCircleY, kCircleRadius);
	pause_ms(200);
	measure(-1, fServer.Pid(), fOptions.seconds, "floor.mover", &fFigures);
	mover.Stop();
	return true;
}

bool
Bench::MeasureProgram(int eyes, bool wander)
{
	move_pointer(fDisplay, 1270, 1010);
	if (!WaitForClearArea())
		return false;
	TemporaryHome home;
	std::vector<std::string> environment = Environment(home);
	std::vector<std::string> argv = {VISTREL_PATH};
	std::string probePath = home.In("draw-probe");
	DrawProbe::Counters* counters = nullptr;
	if (eyes != 2) {
		argv = {BENCH_HOST_PATH, std::to_string(eyes)};
		counters = DrawProbe::Map(probePath, true);
		if (counters != nullptr)
			environment.push_back(std::string(DrawProbe::kVariable) + "=" + probePath);
	}
	ChildProcess program(argv, environment);
	if (!program.Start()) {
		fprintf(stderr, "eyes-cpu-bench: cannot start %s\n", argv[0].c_str());
		return false;
	}
	StartWatch::Result result;
	if (!fWatch.WaitForProgram(CpuMeter::Now(), kStartTimeoutMs, &result)) {
		fprintf(stderr, "eyes-cpu-bench: no eyes on the screen\n");
		return false;
	}
	unsigned long window = 0;
	XTools::WaitForWindow(fServer, "Vistrel", 10000, &window);
	pause_ms(1000);

	std::string prefix = std::to_string(eyes) + ".";
	// At rest: right after a move, well before the 500 still ticks are over.
	// Two eyes rest beside their floor, two bare sleepers in a process of
	// their own, over the same span: the machine's load changes from one
	// span to the next far more than the two differ.
	move_pointer(fDisplay, 1200, 900);
	ChildProcess sleepers({self_path(), "--floor", "sleepers"});
	if (eyes == 2 && !sleepers.Start())
		fprintf(stderr, "eyes-cpu-bench: cannot start the sleepers\n");
	pause_ms(500);
	measure({{program.Pid(), prefix + "rest"}, {sleepers.Pid(), "beside.sleepers"}}, fServer.Pid(),
		std::min(fOptions.seconds, 14), &fFigures);
	if (sleepers.IsRunning())
		kill(sleepers.Pid(), SIGKILL);
	sleepers.Wait(5000);

	PointerMover mover(fServer.Name());
	mover.Start(kCircleX, kCircleY, kCircleRadius);
	pause_ms(200);
	uint64_t calls0 = counters != nullptr ? counters->calls.load() : 0;
	uint64_t ns0 = counters != nullptr ? counters->nanoseconds.load() : 0;
	measure(program.Pid(), fServer.Pid(), fOptions.seconds, prefix + "tracking", &fFigures);
	if (counters != nullptr && counters->calls.load() > calls0) {
		fFigures.Add(prefix + "draw",
			(double)(counters->nanoseconds.load() - ns0)
				/ (double)(counters->calls.load() - calls0) / 1000);
	}
	mover.Stop();

	if (wander) {
		pause_ms(kUntilWanderingMs);
		measure(program.Pid(), fServer.Pid(), fOptions.seconds, prefix + "wandering", &fFigures);
	}

	if (window != 0)
		XTools::SendDeleteWindow(fServer, window);
	program.Wait(10000);
	if (counters != nullptr)
		munmap(counters, sizeof(DrawProbe::Counters));
	return true;
}

// The same call's own benchmark: display_bench's panel of 100 eyes, each
// drawn with DrawBitmap() in turn, per eye, in microseconds; and beside it
// the floor of a frame drawn after a 30 ms rest, as the watchers draw theirs.
bool
Bench::MeasureDrawBenchmark()
{
	// Its report of the machine goes to standard error, which is left out.
	FILE* bench = popen(DISPLAY_BENCH_PATH
		" --benchmark_filter='DrawPanelOfEyes'"
		" --benchmark_format=csv 2>/dev/null",
		"r");
	if (bench == nullptr) {
		fprintf(stderr, "eyes-cpu-bench: cannot start %s\n", DISPLAY_BENCH_PATH);
		return false;
	}
	// name, iterations, real time, cpu time, unit, ...; the CPU time, as the
	// probe in the program counts it.
	char line[512];
	int found = 0;
	while (fgets(line, sizeof line, bench) != nullptr) {
		char name[128] = {};
		double iterations = 0, time = 0;
		char unit[8] = {};
		if (sscanf(line, "\"%127[^\"]\",%lf,%*f,%lf,%7[a-z]", name, &iterations, &time, unit) != 4)
			continue;
		double toMicroseconds = strcmp(unit, "ns") == 0 ? 1e-3
			: strcmp(unit, "us") == 0                   ? 1
			: strcmp(unit, "ms") == 0                   ? 1e3
														: NAN;
		if (strcmp(name, "DrawPanelOfEyes") == 0) {
			fFigures.Add("draw.benchmark", time * toMicroseconds / 100);
			found++;
		} else if (strncmp(name, "DrawPanelOfEyesAfterRest", 24) == 0) {
			fFigures.Add("draw.afterRest", time * toMicroseconds);
			found++;
		}
	}
	pclose(bench);
	if (found != 2) {
		fprintf(stderr, "eyes-cpu-bench: no figures from %s\n", DISPLAY_BENCH_PATH);
		return false;
	}
	return true;
}

bool
Bench::Run()
{
	bool ok = true;
	for (int round = 0; round < fOptions.rounds; round++) {
		fprintf(stderr, "eyes-cpu-bench: round %d of %d\n", round + 1, fOptions.rounds);
		ok = StartBaseline() && ok;
		ok = StartProgram() && ok;
		ok = MeasureFloors() && ok;
		for (int eyes : fOptions.eyes)
			ok = MeasureProgram(eyes, fOptions.wandering && round == 0) && ok;
		ok = MeasureDrawBenchmark() && ok;
	}
	return ok;
}

void
print_pair(const Figures& figures, const std::string& name, const char* format)
{
	char min[32], median[32];
	snprintf(min, sizeof min, format, figures.Min(name));
	snprintf(median, sizeof median, format, figures.Median(name));
	printf("  %9s %9s", min, median);
}

void
print_verdict(const char* target, const char* what, double figure, const char* unit, double bound)
{
	bool met = !std::isnan(figure) && figure <= bound;
	printf("  %-3s %-46s %8.3f%-2s <= %6.3f%-2s %s\n", target, what, figure, unit, bound, unit,
		std::isnan(figure) ? "not measured"
			: met          ? "met"
						   : "missed");
}

void
Bench::Report() const
{
	const Figures& f = fFigures;
	printf(
		"eyes-cpu-bench: %d round(s); each state %d s; pointer moved every %d ms through "
		"XTEST\n",
		fOptions.rounds, fOptions.seconds, PointerMover::kIntervalMs);
	printf(
		"CPU per second of wall time in %% of one core (threads' schedstat); "
		"min and median of the rounds\n\n");

	printf("start until both eyes are on the screen (ms)      min    median\n");
	if (!fOptions.baseline.empty()) {
		printf("  %-44s", "the baseline (--baseline)");
		print_pair(f, "start.baseline", "%.1f");
		printf("\n");
	}
	printf("  %-44s", "vistrel");
	print_pair(f, "start.program", "%.1f");
	printf("\n  grey window background seen in %d of %d starts\n\n", fGreyStarts, fStarts);

	printf(
		"floors, 2 eyes' conditions                     process (min median)   "
		"X server (min median)\n");
	const std::pair<const char*, const char*> floors[] = {
		{"floor.sleepers", "two bare 30 ms sleepers"},
		{"beside.sleepers", "the same, beside 2 eyes at rest"},
		{"floor.polling", "pointer round trip every 30 ms"},
		{"floor.tracking", "round trip + 10 KB + one shm put / 30 ms"},
		{"floor.mover", "the pointer's moves alone"},
	};
	for (const auto& [name, label] : floors) {
		printf("  %-44s", label);
		print_pair(f, std::string(name) + ".program", "%.3f%%");
		print_pair(f, std::string(name) + ".server", "%.3f%%");
		printf("\n");
	}

	printf(
		"\nthe program                                    process (min median)   "
		"X server (min median)   writes/s\n");
	for (int eyes : fOptions.eyes) {
		const char* const states[] = {"rest", "tracking", "wandering"};
		for (const char* state : states) {
			std::string name = std::to_string(eyes) + "." + state;
			if (f.Count(name + ".program") == 0)
				continue;
			char label[64];
			snprintf(label, sizeof label, "%d eyes, %s", eyes, state);
			printf("  %-44s", label);
			print_pair(f, name + ".program", "%.3f%%");
			print_pair(f, name + ".server", "%.3f%%");
			printf("  %8.0f\n", f.Median(name + ".writes"));
		}
	}
	printf("\nan eye's DrawBitmap() (us)                        min    median\n");
	printf("  %-44s", "in the running program, 100 eyes tracking");
	print_pair(f, "100.draw", "%.2f");
	printf("\n  %-44s", "display_bench DrawPanelOfEyes, per eye");
	print_pair(f, "draw.benchmark", "%.2f");
	printf("\n  %-44s", "the same after a 30 ms rest (floor)");
	print_pair(f, "draw.afterRest", "%.2f");

	printf("\n\ntargets (medians)\n");
	double serverLessMover = f.Median("2.tracking.server") - f.Median("floor.mover.server");
	print_verdict("2", "at rest, 2 eyes: program / two sleepers beside",
		f.Median("2.rest.program") / f.Median("beside.sleepers.program"), "x", kRestRatioBound);
	print_verdict("2", "at rest, 2 eyes: X server", f.Median("2.rest.server"), "%",
		kRestServerBound);
	print_verdict("3", "tracking, 2 eyes: program", f.Median("2.tracking.program"), "%",
		kTrackingProgramBound);
	print_verdict("3", "tracking, 2 eyes: X server less the moves'", serverLessMover, "%",
		kTrackingServerBound);
	printf("      (beside the tracking floor of the same run: program %.2fx, X server %.2fx)\n",
		f.Median("2.tracking.program") / f.Median("floor.tracking.program"),
		f.Median("2.tracking.server") / f.Median("floor.tracking.server"));
	print_verdict("3", "tracking, 100 eyes: program", f.Median("100.tracking.program"), "%",
		kHundredEyesBound);
	print_verdict("3", "eye's DrawBitmap(): program / its benchmark",
		f.Median("100.draw") / f.Median("draw.benchmark"), "x", kDrawRatioBound);
	printf("      (program / the same after a 30 ms rest: %.3fx)\n",
		f.Median("100.draw") / f.Median("draw.afterRest"));
	print_verdict("5", "start: vistrel / the baseline",
		f.Median("start.program") / f.Median("start.baseline"), "x", 1.0);
	print_verdict("5", "starts that showed the grey background", (double)fGreyStarts, "", 0);
}

bool
parse_options(int argc, char** argv, Options* options)
{
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (arg == "--no-wandering") {
			options->wandering = false;
		} else if (arg == "--seconds" && i + 1 < argc) {
			options->seconds = atoi(argv[++i]);
			if (options->seconds < 1 || options->seconds > 600)
				return false;
		} else if (arg == "--baseline" && i + 1 < argc) {
			options->baseline = argv[++i];
		} else if (arg == "--rounds" && i + 1 < argc) {
			options->rounds = atoi(argv[++i]);
			if (options->rounds < 1 || options->rounds > 100)
				return false;
		} else if (arg == "--eyes" && i + 1 < argc) {
			options->eyes.clear();
			for (char* item = strtok(argv[++i], ","); item != nullptr;
				 item = strtok(nullptr, ",")) {
				int eyes = atoi(item);
				if (eyes < 2 || eyes > 256)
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

int
main(int argc, char** argv)
{
	if (argc == 3 && strcmp(argv[1], "--floor") == 0)
		return Floor::Run(argv[2]);
	Options options;
	if (!parse_options(argc, argv, &options)) {
		fputs(
			"usage: eyes-cpu-bench [--eyes N,N,...] [--seconds S] [--rounds R] "
			"[--no-wandering] [--baseline PROGRAM]\n",
			stderr);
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
	int status = 0;
	{
		Bench bench(options, server, display);
		if (!bench.Run())
			status = 1;
		bench.Report();
	}
	XCloseDisplay(display);
	server.Stop();
	return status;
}
