// One frame as an eye view makes it, against two baselines measured in the
// same run:
//   EyeFrame      clear() and draw() of the eyeball into a 100 × 100 canvas,
//                 at angles that change from frame to frame;
//   MemoryFloor   a bare 10 KB memset and memcpy, the memory traffic of a
//                 frame;
//   CairoEye      the same 60 projected, sorted and shaded polygons filled
//                 with cairo into a 100 × 100 image surface.
// After the runs the medians and their ratios are printed.
//
//   render_bench [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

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

struct Angles {
	float roll, pitch, yaw;
};

// Gaze angles as an eye view sets them: up to 3π/8 each way, with a slow
// roll from wandering.
std::vector<Angles> frame_angles()
{
	std::vector<Angles> angles;
	for (int i = 0; i < kAngleCount; i++) {
		double t = i * 2 * M_PI / kAngleCount;
		angles.push_back(Angles{(float)(0.05 * i), (float)(1.1 * sin(t)),
			(float)(1.1 * cos(3 * t))});
	}
	return angles;
}

void EyeFrame(benchmark::State& state)
{
	T3d canvas(BRect(0, 0, kSize - 1, kSize - 1), B_FOLLOW_NONE, kSize, kSize);
	auto shape = std::make_unique<TShape>(&canvas);
	add_eye(shape.get(), 0, 0, 0, 100);
	const std::vector<Angles> angles = frame_angles();
	size_t frame = 0;
	for (auto _ : state) {
		const Angles& a = angles[frame++ % angles.size()];
		canvas.clear();
		shape->draw(a.roll, a.pitch, a.yaw, kCentre, kCentre);
		benchmark::DoNotOptimize(canvas.Bitmap()->Bits());
		benchmark::ClobberMemory();
	}
}

void MemoryFloor(benchmark::State& state)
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
std::vector<std::vector<Polygon>> projected_frames()
{
	T3d canvas(BRect(0, 0, kSize - 1, kSize - 1), B_FOLLOW_NONE, kSize, kSize);
	auto shape = std::make_unique<TShape>(&canvas);
	add_eye(shape.get(), 0, 0, 0, 100);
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

void CairoEye(benchmark::State& state)
{
	const std::vector<std::vector<Polygon>> frames = projected_frames();
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
	cairo_t* cr = cairo_create(surface);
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

BENCHMARK(EyeFrame);
BENCHMARK(MemoryFloor);
BENCHMARK(CairoEye);

// Prints as the console does, and keeps each benchmark's median for the
// summary.
class MedianReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		for (const Run& run : runs)
			if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
				medians[run.run_name.function_name] = run.GetAdjustedRealTime();
	}

	std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv)
{
	// Repeated runs give the medians; flags given on the command line come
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
	MedianReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();

	auto median = [&](const char* name) {
		auto it = reporter.medians.find(name);
		return it == reporter.medians.end() ? 0.0 : it->second;
	};
	double frame = median("EyeFrame");
	double floor = median("MemoryFloor");
	double cairo = median("CairoEye");
	if (frame > 0) {
		printf("\nmedians: frame %.0f ns, memory floor %.0f ns, cairo %.0f ns\n", frame, floor,
			cairo);
		printf("frame / memory floor: %.1f; cairo / frame: %.1f (target: frame <= 5000 ns, "
			"cairo / frame >= 10)\n", frame / floor, cairo / frame);
	}
	return 0;
}
