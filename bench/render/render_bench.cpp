// One frame as an eye view makes it, against floors and baselines measured in
// the same run:
//   EyeFrame          clear() and draw() of the eyeball into a 100 × 100
//                     canvas, at angles that change from frame to frame;
//   MemoryFloor       a bare 10 KB memset and memcpy, the memory traffic of a
//                     frame;
//   CairoEye          the same 60 projected, sorted and shaded polygons filled
//                     with cairo into a 100 × 100 image surface, anti-aliased
//                     as cairo fills by default;
//   CairoEyeAliased   the same with CAIRO_ANTIALIAS_NONE, aliased as ours is:
//                     the fair baseline.
// Before the runs it times the palette's first colour look-up in the
// process. After them it prints min, median and max of each benchmark, the
// ratios, and each target with its verdict.
//
//   render_bench [--benchmark_repetitions=N]   the benchmarks and verdicts
//   render_bench --frames=N                    N eye frames and nothing else,
//                                              for instruction counts:
//     valgrind --tool=callgrind build/bench/render/render_bench --frames=1000
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EyeGeometry.h"
#include "Screen.h"
#include "shape.h"
#include "t3d.h"

namespace {

constexpr int32 kSize = 100;
constexpr float kCentre = 49.5f;
constexpr int kAngleCount = 64;

// The targets the verdicts are given against.
constexpr double kFrameTargetNs = 5000;
constexpr double kAliasedCairoTargetRatio = 10;
// The palette's first look-up once built a table of 2^18 cells at start,
// 8.8 to 12.3 ms; a look-up that builds nothing costs a page fault or two.
constexpr double kFirstLookUpTargetNs = 50000;

struct Angles {
	float roll, pitch, yaw;
};

// Gaze angles as an eye view sets them: up to 3π/8 each way, with a slow
// roll from wandering.
std::vector<Angles>
frame_angles()
{
	std::vector<Angles> angles;
	for (int i = 0; i < kAngleCount; i++) {
		double t = i * 2 * M_PI / kAngleCount;
		angles.push_back(Angles{(float)(0.05 * i), (float)(1.1 * sin(t)),
			(float)(1.1 * cos(3 * t))});
	}
	return angles;
}

// The canvas and the eyeball of one eye view.
struct Eye {
	T3d canvas{BRect(0, 0, kSize - 1, kSize - 1), B_FOLLOW_NONE, kSize, kSize};
	std::unique_ptr<TShape> shape = std::make_unique<TShape>(&canvas);

	Eye() { add_eye(shape.get(), 0, 0, 0, 100); }

	void frame(const Angles& a)
	{
		canvas.clear();
		shape->draw(a.roll, a.pitch, a.yaw, kCentre, kCentre);
	}
};

void
EyeFrame(benchmark::State& state)
{
	Eye eye;
	const std::vector<Angles> angles = frame_angles();
	size_t frame = 0;
	for (auto _ : state) {
		eye.frame(angles[frame++ % angles.size()]);
		benchmark::DoNotOptimize(eye.canvas.Bitmap()->Bits());
		benchmark::ClobberMemory();
	}
}

void
MemoryFloor(benchmark::State& state)
{
	std::vector<uint8> canvas(kSize * kSize);
	std::vector<uint8> view(kSize * kSize);
	for (auto _ : state) {
		memset(canvas.data(), 0, canvas.size());
		benchmark::ClobberMemory();
		memcpy(view.data(), canvas.data(), view.size());
		benchmark::DoNotOptimize(view.data());
		benchmark::ClobberMemory();
	}
}

struct Polygon {
	int corners;
	double x[4], y[4];
	double red, green, blue;
};

// The polygons of every frame as the renderer would paint them: projected,
// sorted far to near and shaded, with the palette colour each one gets.
std::vector<std::vector<Polygon>>
projected_frames()
{
	Eye eye;
	TShape* shape = eye.shape.get();
	BScreen screen;
	std::vector<std::vector<Polygon>> frames;
	for (const Angles& a : frame_angles()) {
		shape->change_view_point(a.roll, a.pitch, a.yaw);
		shape->sort_polys();
		std::vector<Polygon> polygons;
		for (int32 i = 0; i < shape->num_polys; i++) {
			const int32 corners[4] = {shape->vert1[i], shape->vert2[i], shape->vert3[i],
				shape->vert4[i]};
			Polygon p;
			p.corners = corners[2] == corners[3] ? 3 : 4;
			for (int k = 0; k < 4; k++) {
				p.x[k] = kCentre + shape->proj_x[corners[k]];
				p.y[k] = kCentre + shape->proj_y[corners[k]];
			}
			rgb_color c = screen.ColorForIndex(shape->calc_color(i, shape->color[i]));
			p.red = c.red / 255.0;
			p.green = c.green / 255.0;
			p.blue = c.blue / 255.0;
			polygons.push_back(p);
		}
		frames.push_back(polygons);
	}
	return frames;
}

void
cairo_eye(benchmark::State& state, cairo_antialias_t antialias)
{
	const std::vector<std::vector<Polygon>> frames = projected_frames();
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
	cairo_t* cr = cairo_create(surface);
	cairo_set_antialias(cr, antialias);
	size_t frame = 0;
	for (auto _ : state) {
		const std::vector<Polygon>& polygons = frames[frame++ % frames.size()];
		cairo_set_source_rgb(cr, 0, 0, 0);
		cairo_paint(cr);
		for (const Polygon& p : polygons) {
			cairo_move_to(cr, p.x[0], p.y[0]);
			for (int k = 1; k < p.corners; k++)
				cairo_line_to(cr, p.x[k], p.y[k]);
			cairo_close_path(cr);
			cairo_set_source_rgb(cr, p.red, p.green, p.blue);
			cairo_fill(cr);
		}
		cairo_surface_flush(surface);
		benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
		benchmark::ClobberMemory();
	}
	cairo_destroy(cr);
	cairo_surface_destroy(surface);
}

void
CairoEye(benchmark::State& state)
{
	cairo_eye(state, CAIRO_ANTIALIAS_DEFAULT);
}

void
CairoEyeAliased(benchmark::State& state)
{
	cairo_eye(state, CAIRO_ANTIALIAS_NONE);
}

double
least(const std::vector<double>& values)
{
	return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double
greatest(const std::vector<double>& values)
{
	return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void
with_range(benchmark::internal::Benchmark* b)
{
	b->ComputeStatistics("min", least)->ComputeStatistics("max", greatest);
}

BENCHMARK(EyeFrame)->Apply(with_range);
BENCHMARK(MemoryFloor)->Apply(with_range);
BENCHMARK(CairoEye)->Apply(with_range);
BENCHMARK(CairoEyeAliased)->Apply(with_range);

// The min, median and max of one benchmark over its repetitions, in ns.
struct Spread {
	double min = 0;
	double median = 0;
	double max = 0;
};

// Prints as the console does, and keeps each benchmark's spread for the
// summary.
class SpreadReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs) {
			if (run.run_type != Run::RT_Aggregate)
				continue;
			Spread& spread = spreads[run.run_name.function_name];
			if (run.aggregate_name == "min")
				spread.min = run.GetAdjustedRealTime();
			else if (run.aggregate_name == "median")
				spread.median = run.GetAdjustedRealTime();
			else if (run.aggregate_name == "max")
				spread.max = run.GetAdjustedRealTime();
		}
	}

	Spread Of(const char* name) const
	{
		auto found = spreads.find(name);
		return found == spreads.end() ? Spread{} : found->second;
	}

private:
	std::map<std::string, Spread> spreads;
};

double
now_ns()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec * 1e9 + t.tv_nsec;
}

// The first colour look-up of the process, which once built the palette's
// whole inverse table.
double
first_look_up_ns()
{
	double start = now_ns();
	BScreen screen;
	uint8 index = screen.IndexForColor(68, 68, 68);
	double end = now_ns();
	benchmark::DoNotOptimize(index);
	return end - start;
}

const char*
verdict(bool met)
{
	return met ? "met" : "MISSED";
}

void
print_summary(const SpreadReporter& reporter, double firstLookUp)
{
	const Spread frame = reporter.Of("EyeFrame");
	const Spread floor = reporter.Of("MemoryFloor");
	const Spread cairo = reporter.Of("CairoEye");
	const Spread aliased = reporter.Of("CairoEyeAliased");
	if (frame.median <= 0 || floor.median <= 0 || cairo.median <= 0 || aliased.median <= 0) {
		// Some benchmarks were filtered out: no ratios, only the palette.
		printf("\npalette, first look-up: %.0f ns (target <= %.0f ns)   %s\n", firstLookUp,
			kFirstLookUpTargetNs, verdict(firstLookUp <= kFirstLookUpTargetNs));
		return;
	}

	printf("\n%-34s %10s %10s %10s\n", "ns (min / median / max)", "min", "median", "max");
	const std::pair<const char*, Spread> rows[] = {
		{"eye frame (clear + draw)", frame},
		{"memory floor (10 KB memset+memcpy)", floor},
		{"cairo, anti-aliased", cairo},
		{"cairo, CAIRO_ANTIALIAS_NONE", aliased},
	};
	for (const auto& [name, spread] : rows)
		printf("%-34s %10.0f %10.0f %10.0f\n", name, spread.min, spread.median, spread.max);

	printf("\nRatios of medians\n");
	printf("  frame / memory floor:             %8.1f x\n", frame.median / floor.median);
	printf("  cairo anti-aliased / frame:       %8.1f x\n", cairo.median / frame.median);
	printf("  cairo aliased / frame:            %8.1f x\n", aliased.median / frame.median);

	double aliasedRatio = aliased.median / frame.median;
	printf("\nTargets\n");
	printf("  eye frame, median:                %8.0f ns   (target <= %.0f ns)   %s\n",
		frame.median, kFrameTargetNs, verdict(frame.median <= kFrameTargetNs));
	printf("  cairo aliased / frame:            %8.1f x    (target >= %.0f x)      %s\n",
		aliasedRatio, kAliasedCairoTargetRatio, verdict(aliasedRatio >= kAliasedCairoTargetRatio));
	printf(
		"  palette, first look-up:           %8.0f ns   (target <= %.0f ns, no table "
		"built at start)   %s\n",
		firstLookUp, kFirstLookUpTargetNs, verdict(firstLookUp <= kFirstLookUpTargetNs));
}

// --frames=N: that many eye frames, for callgrind's instruction counts.
bool
frames_only(int argc, char** argv, long* frames)
{
	for (int i = 1; i < argc; i++)
		if (strncmp(argv[i], "--frames=", 9) == 0) {
			*frames = strtol(argv[i] + 9, nullptr, 10);
			return true;
		}
	return false;
}

} // namespace

int
main(int argc, char** argv)
{
	long frames = 0;
	if (frames_only(argc, argv, &frames)) {
		Eye eye;
		const std::vector<Angles> angles = frame_angles();
		for (long i = 0; i < frames; i++) {
			eye.frame(angles[i % angles.size()]);
			benchmark::DoNotOptimize(eye.canvas.Bitmap()->Bits());
			benchmark::ClobberMemory();
		}
		return 0;
	}

	// Before anything else in the process has asked the palette.
	double firstLookUp = first_look_up_ns();

	// Repeated runs give the spreads; flags given on the command line come
	// later and win.
	std::vector<char*> args(argv, argv + argc);
	std::string repetitions = "--benchmark_repetitions=15";
	std::string aggregates = "--benchmark_report_aggregates_only=true";
	args.insert(args.begin() + 1, aggregates.data());
	args.insert(args.begin() + 1, repetitions.data());
	int count = (int)args.size();
	benchmark::Initialize(&count, args.data());
	if (benchmark::ReportUnrecognizedArguments(count, args.data()))
		return 1;
	SpreadReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	print_summary(reporter, firstLookUp);
	return 0;
}
