// Counters that the bench host keeps of the DrawBitmap() calls its eyes
// make (their number and the CPU time they took), in a file that the harness
// maps too, so that the time an eye's frame takes to reach the window's back
// buffer can be read inside the running program, beside the same call's own
// benchmark.
//
// The host names the file in $VISTREL_DRAW_PROBE; the harness makes it.
// Both sides map it shared.
//
// Thread rules: the host's calls run under their window's lock, one at a
// time; the harness only reads the counters (atomics).
#ifndef VISTREL_BENCH_DRAW_PROBE_H
#define VISTREL_BENCH_DRAW_PROBE_H

#include <stdint.h>

#include <atomic>
#include <string>

class DrawProbe {
public:
	static constexpr const char* kVariable = "VISTREL_DRAW_PROBE";

	struct Counters {
		std::atomic<uint64_t> calls{0};
		std::atomic<uint64_t> nanoseconds{0};
	};

	// The counters in the file, made (zeroed) or opened; nullptr when the
	// file cannot be had.
	static Counters* Map(const std::string& path, bool create);
};

#endif
