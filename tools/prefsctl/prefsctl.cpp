// prefsctl: looks into and mends the settings that programs keep in the
// preferences store. This file reads the command line and hands it to a
// command (ReadCommands.cpp, ChangeCommands.cpp, WatchCommand.cpp).
#include "CommandSupport.h"
#include "Commands.h"
#include "EscapedText.h"
#include "StoreServer.h"

#include <libprefs.h>

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#ifndef PREFSCTL_VERSION
// Used when the build defines no version, so that PrintVersion() has a string to print.
#define PREFSCTL_VERSION "unknown"
#endif

namespace {

// One bit for each option, so that Command::options can hold several in one mask. None may be 0,
// which OptionFlag() returns for an unknown option.
enum {
	kCommon = 1 << 0,
	kForce = 1 << 1,
	kReplace = 1 << 2,
};

// No argument count reaches this, so a command with this firstValue reads "-h" and "--help" as a
// request for help at every position until "--".
const size_t kNoValues = SIZE_MAX;

// One row of the command table: what Run() needs to check a command line and start the command,
// and the texts that the help prints. The rows of kCommands are filled by position, so a member
// added or moved here has to be added or moved in every row.
struct Command {
	const char* name;
	const char* synopsis;
	const char* summary;
	size_t arguments;    // the number of arguments it takes at least
	size_t maxArguments; // and at most
	// The first argument that is a value: from there on "-h" and "--help"
	// are values too.
	size_t firstValue;
	// An option outside this mask is refused before the command runs, so a command need not check
	// for it.
	int options; // which of --common, --force, --replace apply
	int (*run)(const Invocation&);
	const char* help;
};

// PrintOverview() lists the commands in this order and FindCommand() takes the first match, so
// names have to differ. For set, firstValue is 4 because APP, SET, NAME and TYPE are arguments 0
// to 3, and the maximum is SIZE_MAX because a value may come as several arguments. check and
// remove-app work on both trees and take no option, so --common is refused there.
const Command kCommands[] = {
	{"apps", "apps [--common]", "the applications that have settings", 0, 0, kNoValues, kCommon,
		CommandApps, "Lists the applications that have a settings directory, one a line.\n"},
	{"sets", "sets APP [--common]", "the sets of an application", 1, 1, kNoValues, kCommon,
		CommandSets,
		"Lists the sets of the application APP, one a line. A set in a\n"
		"subdirectory is named by its path, with \"/\" between the parts.\n"},
	{"dump", "dump APP SET [--common]", "every entry of a set", 2, 2, kNoValues, kCommon,
		CommandDump,
		"Shows every entry of the set, a line per item: its name, its type, its\n"
		"size in bytes and its value, separated by tabs, in the form that\n"
		"\"prefsctl --help\" describes. An entry that a program gave several\n"
		"items has a line for each; \":var\" after the type says that its items\n"
		"may differ in size.\n"},
	{"get", "get APP SET NAME [--common]", "the value of one entry", 3, 3, kNoValues, kCommon,
		CommandGet,
		"Shows the value of the entry NAME (a line per item), as dump does, in a\n"
		"form that set reads back.\n"},
	{"set", "set APP SET NAME TYPE VALUE [--common] [--force]", "store one entry", 5, SIZE_MAX, 4,
		kCommon | kForce, CommandSet,
		"Stores VALUE as the entry NAME of type TYPE, replacing what the entry\n"
		"held, and saves the set; the set is made if it does not exist. An\n"
		"entry that holds another type is left as it is unless --force is\n"
		"given. The file stays locked from reading it to saving it, so that a\n"
		"running program's saves are not lost.\n"
		"\n"
		"TYPE and VALUE are in the form that \"prefsctl --help\" describes:\n"
		"  RECT  four numbers, left top right bottom (\"50 50 250 200\")\n"
		"  LONG  a whole number\n"
		"  FLOT  a number\n"
		"  BOOL  true or false\n"
		"  CSTR  any text, with \\\\ for a backslash\n"
		"  other four characters: hex bytes (\"00ff10\")\n"
		"A VALUE given as several arguments is joined with spaces; \"-h\" and\n"
		"\"--help\" there are values. Put \"--\" before a VALUE that begins with\n"
		"\"--\".\n"},
	{"delete", "delete APP SET NAME [--common]", "remove one entry", 3, 3, kNoValues, kCommon,
		CommandDelete, "Removes the entry NAME from the set and saves the set.\n"},
	{"export", "export APP [SET] [--common]", "print sets in a text that import reads", 1, 2,
		kNoValues, kCommon, CommandExport,
		"Prints every set of the application APP, or the one set SET, in a text\n"
		"that import reads back: for each set a line \"[SET]\", then a line per\n"
		"item of each of its entries, in the set's order: NAME, TYPE and VALUE\n"
		"separated by tabs, in the form that \"prefsctl --help\" describes. A\n"
		"name that begins with \"[\" or \"#\" has that character written as \\x5b\n"
		"or \\x23. Lines that begin with \"#\" are comments; blank lines are\n"
		"left out.\n"},
	{"import", "import APP [--common] [--replace] [--force]", "store sets that export printed", 1,
		1, kNoValues, kCommon | kForce | kReplace, CommandImport,
		"Reads from the standard input a text as export prints it and stores its\n"
		"sets as sets of the application APP, making those that do not exist.\n"
		"Each set is changed in one transaction (lock, read, change, save,\n"
		"unlock), so that a running program's saves are not lost. The entries\n"
		"given replace the entries of those names; the set's other entries stay,\n"
		"unless --replace is given: each set then holds what the text gives and\n"
		"nothing else. Sets that the text does not name are left alone.\n"
		"\n"
		"A text that is not right changes nothing, and the line that is wrong is\n"
		"named. So does an entry whose type would change, unless --force or\n"
		"--replace is given.\n"},
	{"check", "check [APP]", "list damaged sets", 0, 1, kNoValues, 0, CommandCheck,
		"Reads every set of the application APP, or of every application, in the\n"
		"user and the common settings, changing nothing, and lists each set that\n"
		"is damaged, with its file, and each that cannot be read, with the\n"
		"reason. Exit status 1 when there is any.\n"},
	{"remove-set", "remove-set APP SET [--common]", "delete a set", 2, 2, kNoValues, kCommon,
		CommandRemoveSet, "Deletes the set's file, also when it is damaged.\n"},
	{"remove-app", "remove-app APP", "delete everything an application stored", 1, 1, kNoValues, 0,
		CommandRemoveApp,
		"Deletes every set that the application APP has, in the user and the\n"
		"common settings. Its directories stay, empty, so that a running\n"
		"program of that application can still save. When something cannot be\n"
		"removed, says what is left in which settings and exits with 1.\n"},
	{"watch", "watch APP SET [--common]", "print a line at every change of a set", 2, 2, kNoValues,
		kCommon, CommandWatch,
		"Prints a line for every entry of the set that is added, changed or\n"
		"removed: \"added\", \"changed\" or \"removed\", a tab, and the entry as\n"
		"export prints it (for a removed one, its name), until interrupted.\n"
		"\n"
		"It looks at the set every POLL_INTERVAL (see \"prefsctl --help\"). A set\n"
		"that is removed and made again between two looks is followed, and its\n"
		"changes are shown. A set that is missing at one look and still missing\n"
		"at the next is removed for good: the watch then says so and exits with 1.\n"},
};

const char kOverview[] =
	"Looks into and mends the settings that programs keep in the preferences\n"
	"store. The user settings are in $XDG_CONFIG_HOME (or ~/.config); the\n"
	"common settings, which --common chooses, are in the first directory of\n"
	"$XDG_CONFIG_DIRS (or /etc/xdg).\n";

// The limits given for POLL_INTERVAL are those that LookInterval() in WatchCommand.cpp applies
// when an add-on serves the store; a change to one needs the same change in the other. The text is
// printed through "%s", so a percent sign in it would need no doubling.
const char kOptions[] =
	"Options:\n"
	"  --common    use the common settings instead of the user's\n"
	"  --force     (set, import) let a value change the type of an entry\n"
	"  --replace   (import) each set holds what the text gives and nothing else\n"
	"  --          what follows are arguments, even when they begin with \"-\"\n"
	"  -h, --help  show this text, or a command's (prefsctl COMMAND --help)\n"
	"  --version   show the versions of prefsctl and of the store\n"
	"\n"
	"Names and values:\n"
	"  prefsctl prints names and values so that what it prints can be given\n"
	"  back to it as arguments or to import, and so that no byte of them\n"
	"  reaches the terminal raw. A backslash is written \\\\, a tab \\t, a\n"
	"  newline \\n, a carriage return \\r; other control bytes, bytes that are\n"
	"  not UTF-8, and characters that steer a terminal or the direction of a\n"
	"  line, as \\x and two hex digits. Arguments are read the same way. A type\n"
	"  is its four characters, or 0x and eight hex digits. Values:\n"
	"    LONG  a whole number: -3\n"
	"    FLOT  the shortest number that reads back bit for bit: 0.1, 1e-45, -0,\n"
	"          inf, -inf, nan, or nan(0x400001) for a NaN with other bits\n"
	"    RECT  four such numbers, left top right bottom: 50 50 250 200\n"
	"    BOOL  true or false (1 and 0 are read too)\n"
	"    CSTR  the text; one that begins with \"hex:\" is written \\x68ex:\n"
	"    other types: hex bytes, two digits a byte: 00ff10\n"
	"  A value whose bytes its type's form cannot say (a LONG of three bytes,\n"
	"  a CSTR without its final NUL) is written \"hex:\" and hex bytes, which\n"
	"  every type reads.\n"
	"\n"
	"Environment:\n"
	"  POLL_INTERVAL  how often watch looks at its set: the whole number is\n"
	"                 seconds up to 3999, milliseconds from 4000 to 499999,\n"
	"                 microseconds from 500000 on; 9 seconds when it is not\n"
	"                 set, 0 or not a number\n"
	"  XDG_CONFIG_HOME, XDG_CONFIG_DIRS  where the settings are, as above\n"
	"\n"
	"Exit status: 0 when done; 1 when something is not there, a set is damaged\n"
	"or the store fails; 2 for bad input. Commands that only read make no file\n"
	"or directory.\n";

// Prints the general help on standard output, with the command lines built from kCommands, so that
// a new row shows up here without further work.
void
PrintOverview()
{
	printf("usage: prefsctl COMMAND [ARGUMENTS] [OPTIONS]\n\n%s\nCommands:\n", kOverview);
	// A synopsis too long for its column has its summary on the next line.
	const int kColumn = 34;
	for (const Command& command : kCommands) {
		// The synopsis of apps has 15 characters and is padded to 34; that of set has 48, so its
		// summary goes on a line of its own. Both forms put 2 + 34 + 1 = 37 characters before the
		// summary, which keeps the summaries in one column.
		if (strlen(command.synopsis) <= (size_t)kColumn)
			printf("  %-*s %s\n", kColumn, command.synopsis, command.summary);
		else
			printf("  %s\n  %*s %s\n", command.synopsis, kColumn, "", command.summary);
	}
	printf("\n%s", kOptions);
}

void
PrintCommandHelp(const Command& command)
{
	printf("usage: prefsctl %s\n\n%s", command.synopsis, command.help);
}

// PREFVersion() is a call to the store, so this too relies on main() having settled who serves it.
void
PrintVersion()
{
	printf("prefsctl %s\nstore: %s\n", PREFSCTL_VERSION, PREFVersion(nullptr, nullptr));
}

// Matches the whole name, with case, and gives null when there is none. The result points into
// kCommands and so stays valid for the whole run.
const Command*
FindCommand(const char* name)
{
	for (const Command& command : kCommands) {
		if (strcmp(command.name, name) == 0)
			return &command;
	}
	return nullptr;
}

// Reports a bad command line and gives the status for it. With a command, the hint leads to that
// command's own help: for get it ends in "; see prefsctl get --help"; without one it names the
// general help.
int
UsageError(const std::string& message, const char* command = nullptr)
{
	std::string where = command != nullptr ? std::string(" ") + command : "";
	Complain(message + "; see prefsctl" + where + " --help");
	return kExitUsage;
}

bool
IsHelp(const char* arg)
{
	return strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0;
}

// The option's flag, or 0 when there is no such option.
int
OptionFlag(const char* arg)
{
	if (strcmp(arg, "--common") == 0)
		return kCommon;
	if (strcmp(arg, "--force") == 0)
		return kForce;
	if (strcmp(arg, "--replace") == 0)
		return kReplace;
	return 0;
}

// Output that cannot be written is a failure too (a full disk, a closed
// pipe), not a silent loss.
int
Finish(int result)
{
	// Both tests are needed: fflush reports what is still in the buffer, while ferror remembers a
	// write that failed earlier, when the buffer may since have been emptied.
	if (fflush(stdout) != 0 || ferror(stdout)) {
		Complain(std::string("cannot write the output: ") + strerror(errno));
		// Only success turns into failure; a command that already failed keeps its own status,
		// such as kExitUsage.
		return result == kExitOK ? kExitFailure : result;
	}
	return result;
}

// Answers the requests that need no command first, then finds the command, sorts the remaining
// words into options and arguments, checks their number and runs it. The command's name has to
// come first: in "prefsctl --common apps" the option is taken for a command name and refused.
int
Run(int argc, char** argv)
{
	if (argc < 2)
		return UsageError("no command");
	const char* name = argv[1];
	// "help" alone means the general help. With a word after it, it goes on to the branch below,
	// which can therefore read argv[2] without checking argc again.
	if (IsHelp(name) || (strcmp(name, "help") == 0 && argc == 2)) {
		PrintOverview();
		return kExitOK;
	}
	if (strcmp(name, "--version") == 0) {
		PrintVersion();
		return kExitOK;
	}
	if (strcmp(name, "help") == 0) {
		const Command* command = FindCommand(argv[2]);
		if (command == nullptr)
			return UsageError("no command " + EscapedText::Quoted(argv[2]));
		PrintCommandHelp(*command);
		return kExitOK;
	}
	const Command* command = FindCommand(name);
	if (command == nullptr)
		return UsageError("no command " + EscapedText::Quoted(name));

	Invocation invocation;
	// True until a "--" is met; after that every word is an argument, including a second "--".
	bool options = true;
	for (int i = 2; i < argc; i++) {
		const char* arg = argv[i];
		// Counts the arguments taken so far, not the words, so options in between do not shift it.
		// In "set APP SET NAME CSTR -h" four arguments are in when "-h" comes, so it is a value;
		// in "set APP -h" there is one, so it asks for help.
		bool atValues = invocation.args.size() >= command->firstValue;
		if (options && strcmp(arg, "--") == 0) {
			options = false;
		} else if (options && IsHelp(arg) && !atValues) {
			// Help is given as soon as it is met, before the number of arguments is checked, so
			// "prefsctl get --help" works without the three arguments that get needs. A wrong
			// option further left is still reported first.
			PrintCommandHelp(*command);
			return kExitOK;
		} else if (options && strncmp(arg, "--", 2) == 0 && !(atValues && IsHelp(arg))) {
			// Only words that begin with two dashes get here, so a value such as -3 is an ordinary
			// argument and needs no "--" before it. Other options are still recognised among the
			// values, which is why a value that begins with "--" needs one.
			int flag = OptionFlag(arg);
			if (flag == 0)
				return UsageError("no option " + EscapedText::Quoted(arg), name);
			if ((command->options & flag) == 0)
				return UsageError(std::string(arg) + " does not apply to " + name, name);
			// Each option moves its field one way only and leaves the others as they were, so the
			// order of options does not matter and a repeated one changes nothing.
			invocation.user = invocation.user && flag != kCommon;
			invocation.force = invocation.force || flag == kForce;
			invocation.replace = invocation.replace || flag == kReplace;
		} else {
			invocation.args.push_back(arg);
		}
	}
	size_t count = invocation.args.size();
	// Checked after the whole line is read, since options may stand between arguments. Commands
	// rely on it: export gets one or two arguments and get exactly three.
	if (count < command->arguments || count > command->maxArguments)
		return UsageError(std::string("wrong arguments, expected: prefsctl ") + command->synopsis,
			name);
	return command->run(invocation);
}

}

int
main(int argc, char** argv)
{
	// Has to come before anything is printed and before any other call to the store: it moves
	// standard output aside for the store's first call, and IsOwnCode() gives its starting value,
	// true, until then.
	StoreServer::Settle();
	// Whatever Run() returns, help and usage errors included, passes through Finish(), so lost
	// output shows in the exit status. A watch ended by a signal leaves through _exit instead and
	// has flushed its lines itself.
	return Finish(Run(argc, argv));
}
