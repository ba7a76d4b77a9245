// An eye's frame, a 100 × 100 bitmap, drawn with DrawBitmap into a window's
// back buffer: the conversion of each 8-bit index through the screen
// palette, and of 32-bit and grey pixels, on the headless display (so that
// nothing else is timed). DrawPanelOfEyesAfterRest draws each eye of a
// panel after a 30 ms sleep, as the eyes' watchers do: on a virtual machine
// the caches have mostly been given to others by then, and this is the
// floor that the running program's frames meet.
//
//   build/bench/display/display_bench
#include "Application.h"
#include "Bitmap.h"
#include "HeadlessDisplay.h"
#include "View.h"
#include "Window.h"

#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

namespace {

void
DrawFrame(benchmark::State& state, color_space space)
{
	BWindow* window = new BWindow(BRect(100, 100, 305, 206), "bench", B_TITLED_WINDOW, 0);
	BView* view = new BView(BRect(3, 3, 102, 102), "eye", B_FOLLOW_NONE, B_WILL_DRAW);
	window->AddChild(view);
	BBitmap bitmap(BRect(0, 0, 99, 99), space);
	uint8* bits = static_cast<uint8*>(bitmap.Bits());
	for (int32 i = 0; i < bitmap.BitsLength(); i++)
		bits[i] = (uint8)(i * 7 + i / 100);
	window->Lock();
	for (auto _ : state) {
		view->DrawBitmap(&bitmap, B_ORIGIN);
		benchmark::ClobberMemory();
	}
	window->Quit();
	state.SetItemsProcessed(state.iterations() * 100 * 100);
}

void
DrawCmap8Frame(benchmark::State& state)
{
	DrawFrame(state, B_CMAP8);
}
BENCHMARK(DrawCmap8Frame);

void
DrawRgb32Frame(benchmark::State& state)
{
	DrawFrame(state, B_RGB32);
}
BENCHMARK(DrawRgb32Frame);

void
DrawGray8Frame(benchmark::State& state)
{
	DrawFrame(state, B_GRAY8);
}
BENCHMARK(DrawGray8Frame);

// A panel of 10 × 10 eyes in a window of 996 × 996, locked, and an eye's
// frame to draw into it: a back buffer of 4 MB, whose rows an eye finds out
// of the cache.
class Panel {
public:
	Panel()
		: fWindow(new BWindow(BRect(0, 0, 995, 995), "bench", B_TITLED_WINDOW, 0))
		, fBitmap(BRect(0, 0, 99, 99), B_CMAP8)
	{
		for (int32 i = 0; i < 100; i++) {
			float left = 3 + (i % 10) * 99, top = 3 + (i / 10) * 99;
			fViews.push_back(new BView(BRect(left, top, left + 99, top + 99), "eye", B_FOLLOW_NONE,
				B_WILL_DRAW));
			fWindow->AddChild(fViews.back());
		}
		uint8* bits = static_cast<uint8*>(fBitmap.Bits());
		for (int32 i = 0; i < fBitmap.BitsLength(); i++)
			bits[i] = (uint8)(i * 7 + i / 100);
		fWindow->Lock();
	}
	~Panel() { fWindow->Quit(); }

	void Draw(size_t eye) { fViews[eye % fViews.size()]->DrawBitmap(&fBitmap, B_ORIGIN); }
	size_t Eyes() const { return fViews.size(); }

private:
	BWindow* fWindow;
	BBitmap fBitmap;
	std::vector<BView*> fViews;
};

// Each eye of the panel drawing in turn.
void
DrawPanelOfEyes(benchmark::State& state)
{
	Panel panel;
	for (auto _ : state) {
		for (size_t eye = 0; eye < panel.Eyes(); eye++)
			panel.Draw(eye);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * panel.Eyes());
}
BENCHMARK(DrawPanelOfEyes);

// One eye of the same panel per iteration, after a 30 ms sleep that is not
// timed.
void
DrawPanelOfEyesAfterRest(benchmark::State& state)
{
	Panel panel;
	size_t next = 0;
	for (auto _ : state) {
		state.PauseTiming();
		snooze(30000);
		state.ResumeTiming();
		panel.Draw(next++);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DrawPanelOfEyesAfterRest)->Iterations(200);

} // namespace

int
main(int argc, char** argv)
{
	HeadlessDisplay::Use();
	BApplication app("application/x-vnd.vistrel-display-bench");
	if (app.InitCheck() != B_OK)
		return 1;
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
