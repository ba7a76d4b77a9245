// The floors that the program's figures are set against, each a small
// process of its own that the harness starts by running itself again with
// --floor NAME, so that /proc tells its time apart:
//
// - "sleepers": two threads that each sleep 30 ms again and again, and do
//   nothing else: what two eyes' ticks cost when a tick costs nothing.
// - "polling": one thread that asks the server for the pointer every 30 ms:
//   a pointer read by round trip on every tick.
// - "tracking": one thread that every 30 ms asks for the pointer, clears
//   10 KB and puts a 200 × 100 picture through shared memory into a mapped
//   window: a frame of two eyes with nothing rendered.
//
// Thread rules: a floor runs alone in its process until it is killed.
#ifndef VISTREL_BENCH_FLOOR_H
#define VISTREL_BENCH_FLOOR_H

#include <string>

class Floor {
public:
	// Runs the floor of that name on $DISPLAY until the process is ended;
	// returns only when the name is unknown or the display cannot be used.
	static int Run(const std::string& name);
};

#endif
