// The commands of prefsctl. Each takes its arguments, already counted, and
// returns the program's exit status: 0 for success, 1 for a failure (an
// unknown application, set or entry, a damaged set, or an error of the
// store), 2 for bad input (a name, a value or a text that cannot be used).
// Every failure has printed at least one line on standard error.
#ifndef VISTREL_PREFSCTL_COMMANDS_H
#define VISTREL_PREFSCTL_COMMANDS_H

#include <string>
#include <vector>

struct Invocation {
	std::vector<std::string> args;
	bool user = true;     // false with --common
	bool force = false;   // --force: a set may change an entry's type
	bool replace = false; // --replace: an imported set replaces the old one whole
};

enum {
	kExitOK = 0,
	kExitFailure = 1,
	kExitUsage = 2,
};

// Reading.
int CommandApps(const Invocation& invocation);
int CommandSets(const Invocation& invocation);
int CommandDump(const Invocation& invocation);
int CommandGet(const Invocation& invocation);
int CommandExport(const Invocation& invocation);
int CommandCheck(const Invocation& invocation);
int CommandWatch(const Invocation& invocation);

// Changing.
int CommandSet(const Invocation& invocation);
int CommandDelete(const Invocation& invocation);
int CommandImport(const Invocation& invocation);
int CommandRemoveSet(const Invocation& invocation);
int CommandRemoveApp(const Invocation& invocation);

#endif
