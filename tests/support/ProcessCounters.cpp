/*
 * Reads numbers out of the text files under /proc/self, opened afresh at each call, so a test
 * compares a value taken before with one taken after. counter() does the parsing;
 * thread_sleeps_named() turns a name into a thread id and goes on through thread_sleeps().
 */
#include "ProcessCounters.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

// The value of the first line of the file that the format reads, or -1.
long
counter(const std::string& path, const char* format)
{
	FILE* file = fopen(path.c_str(), "r");
	if (file == nullptr)
		return -1;
	char line[256];
	long value = -1;
	// sscanf() leaves value at -1 on a line that does not begin with the format's text, so
	// "nonvoluntary_ctxt_switches" is passed over.
	while (value < 0 && fgets(line, sizeof line, file) != nullptr)
		sscanf(line, format, &value);
	fclose(file);
	return value;
}

}

long
thread_sleeps(pid_t thread)
{
	return counter("/proc/self/task/" + std::to_string(thread) + "/status",
		"voluntary_ctxt_switches: %ld");
}

long
write_calls()
{
	return counter("/proc/self/io", "syscw: %ld");
}

long
thread_sleeps_named(const char* name)
{
	DIR* tasks = opendir("/proc/self/task");
	if (tasks == nullptr)
		return -1;
	long sleeps = -1;
	while (struct dirent* task = readdir(tasks)) {
		if (task->d_name[0] == '.')
			continue;
		std::string comm = std::string("/proc/self/task/") + task->d_name + "/comm";
		char line[64] = {};
		if (FILE* file = fopen(comm.c_str(), "r")) {
			if (fgets(line, sizeof line, file) == nullptr)
				line[0] = '\0';
			fclose(file);
		}
		// The kernel ends comm with a newline and cuts a thread's name to 15 characters, so a
		// longer name matches nothing.
		if (std::string(line) == std::string(name) + "\n") {
			sleeps = thread_sleeps((pid_t)atoi(task->d_name));
			break;
		}
	}
	closedir(tasks);
	return sleeps;
}
