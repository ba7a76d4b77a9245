/*
 * Samples a process's running totals from /proc and turns two samples into rates. One sample alone
 * tells no load, since the totals only have meaning as differences. A process that is gone gives
 * NAN, which carries through the arithmetic into the rate.
 */
#include "CpuMeter.h"

#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <time.h>

#include <string>

namespace {

// The time on the CPU of the process's live threads, in seconds.
double
schedstat_seconds(pid_t pid)
{
	std::string tasks = "/proc/" + std::to_string(pid) + "/task";
	DIR* directory = opendir(tasks.c_str());
	if (directory == nullptr)
		return NAN;
	double total = 0;
	while (struct dirent* task = readdir(directory)) {
		if (task->d_name[0] == '.')
			continue;
		std::string path = tasks + "/" + task->d_name + "/schedstat";
		FILE* file = fopen(path.c_str(), "r");
		// A thread can end between the listing and this open; its time then drops out of the sum.
		if (file == nullptr)
			continue;
		unsigned long long onCpu = 0;
		if (fscanf(file, "%llu", &onCpu) == 1)
			total += onCpu / 1e9;
		fclose(file);
	}
	closedir(directory);
	return total;
}

double
write_calls(pid_t pid)
{
	std::string path = "/proc/" + std::to_string(pid) + "/io";
	FILE* file = fopen(path.c_str(), "r");
	if (file == nullptr)
		return NAN;
	char line[128];
	// Stays NAN unless a syscw line is found.
	double calls = NAN;
	while (fgets(line, sizeof line, file) != nullptr) {
		unsigned long long value = 0;
		if (sscanf(line, "syscw: %llu", &value) == 1)
			calls = (double)value;
	}
	fclose(file);
	return calls;
}

}

double
CpuMeter::Now()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return now.tv_sec + now.tv_nsec / 1e9;
}

CpuMeter::Sample
CpuMeter::Read() const
{
	Sample sample;
	sample.wall = Now();
	sample.cpu = schedstat_seconds(fPid);
	sample.writes = write_calls(fPid);
	return sample;
}

double
CpuMeter::Percent(const Sample& from, const Sample& to)
{
	// 0.05 s of CPU over 10 s gives 0.5; the samples must differ in wall time.
	return 100 * (to.cpu - from.cpu) / (to.wall - from.wall);
}

double
CpuMeter::WritesPerSecond(const Sample& from, const Sample& to)
{
	return (to.writes - from.writes) / (to.wall - from.wall);
}
