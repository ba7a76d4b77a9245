// Watches the screen while a window with two eyes starts at (100, 100), by
// reading that part of the root window back as fast as the server answers,
// and tells when both eyes are on the screen.
//
// The program's eyes count as drawn when each eye's canvas shows enough of
// the colours that only a shaded eye holds: the palette's colours for the
// iris and the pupil at every shading, found by rendering eyes with the
// program's own renderer (greys are left out: the white of the eye and the
// window's background could share one). The baseline's eyes count as drawn
// when each half of its window shows its pupils, drawn in pure red.
//
// It also notes whether the window's grey background showed in the panel's
// bottom margin, which the black panel covers once the views are drawn: a
// window that maps before its views have drawn flashes that grey.
//
// Thread rules: one thread uses a watch.
#ifndef VISTREL_BENCH_START_WATCH_H
#define VISTREL_BENCH_START_WATCH_H

#include <stdint.h>

#include <set>
#include <vector>

// Xlib's display, without Xlib's macros in every file that includes this.
typedef struct _XDisplay Display;

class StartWatch {
public:
	// The pupils' colour to ask the baseline for, as 0xRRGGBB and by name.
	static constexpr uint32_t kBaselinePupil = 0xff0000;
	static constexpr const char* kBaselinePupilName = "#ff0000";

	struct Result {
		double bothEyesMs = -1;
		bool greySeen = false;
	};

	explicit StartWatch(Display* display);

	// Polls from start (a CpuMeter::Now() value) until both of the
	// program's eyes are drawn, for at most timeoutMs; false on time-out.
	bool WaitForProgram(double start, int timeoutMs, Result* result);
	// The same for the baseline's two eyes.
	bool WaitForBaseline(double start, int timeoutMs, Result* result);

	// True when nothing but black lies where the window will be.
	bool AreaIsClear();

private:
	bool Read(std::vector<uint32_t>* pixels);
	int CountIn(const std::vector<uint32_t>& pixels, int left, int top, int right, int bottom,
		bool (*match)(const StartWatch&, uint32_t)) const;
	static bool IsEyeColour(const StartWatch& watch, uint32_t pixel);
	static bool IsPupil(const StartWatch& watch, uint32_t pixel);
	static bool IsGrey(const StartWatch& watch, uint32_t pixel);

	Display* fDisplay;
	std::set<uint32_t> fEyeColours;
};

#endif
