// The CPU time of a process as /proc tells it: the sum over its threads of
// their time on the CPU (task/*/schedstat, in nanoseconds, so that a share
// of a few hundredths of a per cent can still be told apart), and its write
// calls (syscw of io), which count what a client sends its server.
//
// Thread rules: none of its own; a meter is read by one thread.
#ifndef VISTREL_BENCH_CPU_METER_H
#define VISTREL_BENCH_CPU_METER_H

#include <sys/types.h>

class CpuMeter {
public:
	struct Sample {
		double wall = 0;
		double cpu = 0;
		double writes = 0;
	};

	explicit CpuMeter(pid_t pid)
		: fPid(pid)
	{
	}

	Sample Read() const;

	// Per cent of one core between two samples.
	static double Percent(const Sample& from, const Sample& to);
	static double WritesPerSecond(const Sample& from, const Sample& to);

	// The monotonic clock in seconds.
	static double Now();

private:
	pid_t fPid;
};

#endif
