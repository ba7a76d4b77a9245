// prefsctl: looks into and mends the settings that programs keep in the
// preferences store. This file reads the command line and hands it to a
// command (Commands.cpp).
#include "Commands.h"

#include <stdio.h>
#include <string.h>

namespace {

struct Command {
	const char* name;
	const char* synopsis;
	const char* summary;
	size_t arguments;      // the number of arguments it takes at least
	bool moreArguments;    // whether it takes more
	bool common;           // whether --common applies
	int (*run)(const Invocation&);
	const char* help;
};

const Command kCommands[] = {
	{"apps", "apps [--common]", "the applications that have settings",
		0, false, true, CommandApps,
		"Lists the applications that have a settings directory, one a line.\n"},
	{"sets", "sets APP [--common]", "the sets of an application",
		1, false, true, CommandSets,
		"Lists the sets of the application APP, one a line. A set in a\n"
		"subdirectory is named by its path, with \"/\" between the parts.\n"},
	{"dump", "dump APP SET [--common]", "every entry of a set",
		2, false, true, CommandDump,
		"Shows every entry of the set, one a line: its name, its type as four\n"
		"characters, its size in bytes and its value, separated by tabs. Values\n"
		"of the types RECT (left top right bottom), LONG, FLOT, BOOL and CSTR\n"
		"are decoded; others are shown as hex bytes.\n"},
	{"get", "get APP SET NAME [--common]", "the value of one entry",
		3, false, true, CommandGet,
		"Shows the value of the entry NAME, decoded as by dump.\n"},
	{"set", "set APP SET NAME TYPE VALUE [--common]", "store one entry",
		5, true, true, CommandSet,
		"Stores VALUE as the entry NAME of type TYPE, replacing what the entry\n"
		"held, and saves the set; the set is made if it does not exist. The\n"
		"file stays locked from reading it to saving it, so that a running\n"
		"program's saves are not lost. TYPE and VALUE:\n"
		"  RECT  four numbers, left top right bottom (\"50 50 250 200\")\n"
		"  LONG  a whole number\n"
		"  FLOT  a number\n"
		"  BOOL  true or false\n"
		"  CSTR  any text\n"
		"  other four characters: hex bytes (\"00ff10\")\n"
		"A VALUE given as several arguments is joined with spaces. Put \"--\"\n"
		"before a VALUE that begins with \"--\".\n"},
	{"delete", "delete APP SET NAME [--common]", "remove one entry",
		3, false, true, CommandDelete,
		"Removes the entry NAME from the set and saves the set.\n"},
	{"remove-set", "remove-set APP SET [--common]", "delete a set",
		2, false, true, CommandRemoveSet,
		"Deletes the set's file.\n"},
	{"remove-app", "remove-app APP", "delete everything an application stored",
		1, false, false, CommandRemoveApp,
		"Deletes every set that the application APP has, in the user and the\n"
		"common settings. Its directories stay, empty, so that a running\n"
		"program of that application can still save.\n"},
	{"watch", "watch APP SET [--common]", "print a line at every change of a set",
		2, false, true, CommandWatch,
		"Prints \"SET: changed\" whenever the set's file changes, until\n"
		"interrupted (or until the file is deleted). It looks every\n"
		"POLL_INTERVAL: seconds, milliseconds or microseconds as the variable\n"
		"of that name says; 9 seconds when it is not set.\n"},
};

const char kOverview[] =
	"Looks into and mends the settings that programs keep in the preferences\n"
	"store: the user settings in $XDG_CONFIG_HOME (or ~/.config), the common\n"
	"settings in the first directory of $XDG_CONFIG_DIRS (or /etc/xdg).\n";

const char kOptions[] =
	"Options:\n"
	"  --common  use the common settings instead of the user's\n"
	"  --help    show this text, or a command's (prefsctl COMMAND --help)\n"
	"\n"
	"Exit status: 0 when done; 1 when something is not there or the store\n"
	"fails; 2 for bad input. Commands that only read make no file or\n"
	"directory.\n";

void PrintOverview()
{
	printf("usage: prefsctl COMMAND [ARGUMENTS] [--common]\n\n%s\nCommands:\n", kOverview);
	for (const Command& command : kCommands)
		printf("  %-40s %s\n", command.synopsis, command.summary);
	printf("\n%s", kOptions);
}

void PrintCommandHelp(const Command& command)
{
	printf("usage: prefsctl %s\n\n%s", command.synopsis, command.help);
}

const Command* FindCommand(const char* name)
{
	for (const Command& command : kCommands) {
		if (strcmp(command.name, name) == 0)
			return &command;
	}
	return nullptr;
}

int UsageError(const std::string& message, const char* command = nullptr)
{
	std::string where = command != nullptr ? std::string(" ") + command : "";
	Complain(message + "; see prefsctl" + where + " --help");
	return kExitUsage;
}

}

int main(int argc, char** argv)
{
	if (argc < 2)
		return UsageError("no command");
	const char* name = argv[1];
	if (strcmp(name, "--help") == 0 || strcmp(name, "-h") == 0) {
		PrintOverview();
		return kExitOK;
	}
	if (strcmp(name, "help") == 0) {
		if (argc == 2) {
			PrintOverview();
			return kExitOK;
		}
		const Command* command = FindCommand(argv[2]);
		if (command == nullptr)
			return UsageError(std::string("no command \"") + argv[2] + "\"");
		PrintCommandHelp(*command);
		return kExitOK;
	}
	const Command* command = FindCommand(name);
	if (command == nullptr)
		return UsageError(std::string("no command \"") + name + "\"");

	Invocation invocation;
	bool options = true;
	for (int i = 2; i < argc; i++) {
		const char* arg = argv[i];
		if (options && strcmp(arg, "--") == 0) {
			options = false;
		} else if (options && (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0)) {
			PrintCommandHelp(*command);
			return kExitOK;
		} else if (options && strcmp(arg, "--common") == 0) {
			if (!command->common)
				return UsageError("--common does not apply to " + std::string(name), name);
			invocation.user = false;
		} else if (options && strncmp(arg, "--", 2) == 0) {
			return UsageError(std::string("no option \"") + arg + "\"", name);
		} else {
			invocation.args.push_back(arg);
		}
	}
	size_t count = invocation.args.size();
	if (count < command->arguments || (count > command->arguments && !command->moreArguments))
		return UsageError(std::string("wrong arguments, expected: prefsctl ") + command->synopsis,
			name);
	return command->run(invocation);
}
