// Moves the pointer every 30 ms on a circle around a point, from a thread of
// the harness with a connection of its own, through XTEST: the server takes
// each step as the motion of a real pointing device, with the raw events a
// device's motion brings (a warp would bring none).
//
// Thread rules: Start() and Stop() are called by one thread; the mover's
// own thread only reads the flag that Stop() clears.
#ifndef VISTREL_BENCH_POINTER_MOVER_H
#define VISTREL_BENCH_POINTER_MOVER_H

#include <atomic>
#include <string>
#include <thread>

class PointerMover {
public:
	static constexpr int kIntervalMs = 30;

	explicit PointerMover(std::string display)
		: fDisplay(std::move(display))
	{
	}
	~PointerMover() { Stop(); }

	void Start(int centreX, int centreY, int radius);
	void Stop();

	PointerMover(const PointerMover&) = delete;
	PointerMover& operator=(const PointerMover&) = delete;

private:
	std::string fDisplay;
	std::atomic<bool> fRunning{false};
	std::thread fThread;
};

#endif
