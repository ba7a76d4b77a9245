// Threads that ask for the palette at the same time, the first time in the
// process, all get the one finished table.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Screen.h"

namespace {

TEST(PaletteThreads, ConcurrentFirstUseSeesOneFinishedTable)
{
	constexpr int kThreads = 8;
	std::atomic<int> ready{0};
	std::atomic<bool> go{false};
	std::vector<const color_map*> maps(kThreads);
	std::vector<int> mismatches(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back([&, t] {
			ready++;
			while (!go.load())
				std::this_thread::yield();
			BScreen screen;
			maps[t] = screen.ColorMap();
			for (int i = 0; i < 256; i++) {
				rgb_color c = screen.ColorForIndex((uint8)i);
				mismatches[t] += screen.IndexForColor(c) != i;
			}
		});
	while (ready.load() < kThreads)
		std::this_thread::yield();
	go = true;
	for (std::thread& thread : threads)
		thread.join();
	for (int t = 0; t < kThreads; t++) {
		EXPECT_EQ(maps[t], maps[0]);
		EXPECT_EQ(mismatches[t], 0) << "thread " << t;
	}
}

} // namespace
