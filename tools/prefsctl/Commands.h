// The commands of prefsctl. Each takes its arguments, already counted, and
// returns the program's exit status: 0 for success, 1 for a failure (an
// unknown application, set or entry, or an error of the store), 2 for bad
// input (a name or a value that cannot be used). Every failure has printed
// one line on standard error.
#ifndef VISTREL_PREFSCTL_COMMANDS_H
#define VISTREL_PREFSCTL_COMMANDS_H

#include <string>
#include <vector>

struct Invocation {
	std::vector<std::string> args;
	bool user = true;
};

enum {
	kExitOK = 0,
	kExitFailure = 1,
	kExitUsage = 2,
};

int CommandApps(const Invocation& invocation);
int CommandSets(const Invocation& invocation);
int CommandDump(const Invocation& invocation);
int CommandGet(const Invocation& invocation);
int CommandSet(const Invocation& invocation);
int CommandDelete(const Invocation& invocation);
int CommandRemoveSet(const Invocation& invocation);
int CommandRemoveApp(const Invocation& invocation);
int CommandWatch(const Invocation& invocation);

// Prints "prefsctl: " and the message on standard error.
void Complain(const std::string& message);

#endif
