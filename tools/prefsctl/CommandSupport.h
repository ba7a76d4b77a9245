// What the commands of prefsctl share: their messages, the reading and
// checking of the names on the command line, and finding a set before it is
// loaded.
#ifndef VISTREL_PREFSCTL_COMMAND_SUPPORT_H
#define VISTREL_PREFSCTL_COMMAND_SUPPORT_H

#include "SettingsTree.h"

#include <SupportDefs.h>

#include <string>

struct Invocation;

// Prints "prefsctl: " and the message on standard error.
void Complain(const std::string& message);
// Complain, then the exit status for a failure or for bad input.
int Fail(const std::string& message);
int Refuse(const std::string& message);

// The bytes of a name given on the command line in the escaped form that
// prefsctl prints; false after a complaint when the escapes are wrong.
bool DecodeName(const std::string& arg, const char* what, std::string* name);

// Names that the store can use: an application's not empty, "." or ".."
// and without "/", a set's of parts that are neither empty nor "." nor
// "..", an entry's not empty.
// Each complains when the name is not good.
bool GoodAppName(const std::string& app);
bool GoodSetName(const std::string& set);
bool GoodEntryName(const std::string& name);
// What is wrong with a set name, or nothing.
std::string SetNameProblem(const std::string& set);

// The names that a command's first arguments give: APP, SET and NAME.
struct Target {
	std::string app;
	std::string set;
	std::string entry;
};

// Decodes the first count (1 to 3) arguments into target and checks them;
// false after a complaint.
bool DecodeTarget(const Invocation& invocation, size_t count, Target* target);

// " in the user settings", " in the common settings".
std::string InTree(const SettingsTree& tree);
// "\"settings\" of \"APP\"", for messages.
std::string SetOfApp(const std::string& set, const std::string& app);

// Checks, through the listings and without making anything, that the set
// exists; complains when it does not and gives the exit status.
int CheckSetExists(const SettingsTree& tree, const std::string& app, const std::string& set);

// The line for a set that cannot be used: "cannot VERB \"SET\" of \"APP\":
// PROBLEM", with a hint how to mend a damaged set. The path is the set's
// file, or empty through an add-on (see StoreProblem::Describe).
int FailOnSet(const char* verb, const std::string& app, const std::string& set, bool user,
	status_t status, const std::string& path);

#endif
