// The bench host's side of DrawProbe: BView::DrawBitmap() defined here, in
// the executable, comes first in the dynamic link order, so that the eyes'
// calls from the program's image reach it; it times the platform's own
// DrawBitmap() (found next in that order) into the counters. The time is
// the calling thread's CPU time: a hundred watchers that wake together
// outnumber the cores, and a call that is preempted midway would count the
// other threads' time as its own.
#include "DrawProbe.h"

#include "View.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

namespace {

using DrawBitmapFunction = void (*)(BView*, const BBitmap*, BPoint);

struct Probe {
	DrawBitmapFunction draw = nullptr;
	DrawProbe::Counters* counters = nullptr;

	Probe()
	{
		draw = reinterpret_cast<DrawBitmapFunction>(dlsym(RTLD_NEXT,
			"_ZN5BView10DrawBitmapEPK7BBitmap6BPoint"));
		if (const char* path = getenv(DrawProbe::kVariable))
			counters = DrawProbe::Map(path, false);
	}
};

Probe&
probe()
{
	static Probe instance;
	return instance;
}

uint64_t
now_ns()
{
	struct timespec now;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

}

void
BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	Probe& p = probe();
	if (p.draw == nullptr)
		return;
	if (p.counters == nullptr) {
		p.draw(this, bitmap, where);
		return;
	}
	uint64_t begin = now_ns();
	p.draw(this, bitmap, where);
	p.counters->nanoseconds.fetch_add(now_ns() - begin, std::memory_order_relaxed);
	p.counters->calls.fetch_add(1, std::memory_order_relaxed);
}
