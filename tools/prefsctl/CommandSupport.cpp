#include "CommandSupport.h"

#include "Commands.h"
#include "EscapedText.h"
#include "StoreProblem.h"

#include <stdio.h>

using EscapedText::Quoted;

void
Complain(const std::string& message)
{
	fprintf(stderr, "prefsctl: %s\n", message.c_str());
}

int
Fail(const std::string& message)
{
	Complain(message);
	return kExitFailure;
}

int
Refuse(const std::string& message)
{
	Complain(message);
	return kExitUsage;
}

bool
DecodeName(const std::string& arg, const char* what, std::string* name)
{
	std::string problem;
	if (EscapedText::Unescape(arg, name, &problem))
		return true;
	Complain(std::string("cannot read the ") + what + " name " + Quoted(arg) + ": " + problem);
	return false;
}

// An application's sets lie in a directory named after it inside the
// settings directory. The store refuses a "/" in the name (with a
// B_BAD_VALUE that says less than this line), but an empty name, "." or
// ".." would name a directory beside every application's, or above them.
bool
GoodAppName(const std::string& app)
{
	if (!app.empty() && app != "." && app != ".." && app.find('/') == std::string::npos)
		return true;
	Complain("an application name is not empty, \".\" or \"..\" and holds no \"/\": "
		+ Quoted(app));
	return false;
}

// A set name is a path below the application's directory: its parts may
// not be empty, "." or "..", so that it names a file inside that directory.
std::string
SetNameProblem(const std::string& set)
{
	bool good = !set.empty();
	size_t start = 0;
	while (good) {
		size_t slash = set.find('/', start);
		// A trailing slash leaves start equal to the size, which substr() allows: "a/" gives the
		// parts "a" and "", and the empty one is refused.
		std::string part = set.substr(start, slash == std::string::npos ? slash : slash - start);
		good = !part.empty() && part != "." && part != "..";
		if (slash == std::string::npos)
			break;
		start = slash + 1;
	}
	if (good)
		return "";
	return "a set name is one or more parts joined by \"/\", none of them empty, "
		   "\".\" or \"..\": "
		+ Quoted(set);
}

bool
GoodSetName(const std::string& set)
{
	std::string problem = SetNameProblem(set);
	if (!problem.empty())
		Complain(problem);
	return problem.empty();
}

bool
GoodEntryName(const std::string& name)
{
	if (!name.empty())
		return true;
	Complain("an entry name may not be empty");
	return false;
}

// The arguments must number at least count, as nothing here checks their size. Fields beyond count
// stay as they were, and the first bad name ends the work, so only one complaint is printed.
bool
DecodeTarget(const Invocation& invocation, size_t count, Target* target)
{
	const std::vector<std::string>& args = invocation.args;
	if (!DecodeName(args[0], "application", &target->app) || !GoodAppName(target->app))
		return false;
	if (count >= 2 && (!DecodeName(args[1], "set", &target->set) || !GoodSetName(target->set)))
		return false;
	if (count >= 3
		&& (!DecodeName(args[2], "entry", &target->entry) || !GoodEntryName(target->entry)))
		return false;
	return true;
}

std::string
InTree(const SettingsTree& tree)
{
	return std::string(" in the ") + tree.Name() + " settings";
}

std::string
SetOfApp(const std::string& set, const std::string& app)
{
	return Quoted(set) + " of " + Quoted(app);
}

int
CheckSetExists(const SettingsTree& tree, const std::string& app, const std::string& set)
{
	// The application is looked for first, so that the message names the outermost thing that is
	// missing.
	if (!tree.HasApplication(app))
		return Fail("no application " + Quoted(app) + InTree(tree));
	if (!tree.HasSet(app, set))
		return Fail("no set " + SetOfApp(set, app) + InTree(tree));
	return kExitOK;
}

int
FailOnSet(const char* verb, const std::string& app, const std::string& set, bool user,
	status_t status, const std::string& path)
{
	std::string message = std::string("cannot ") + verb + " " + SetOfApp(set, app) + ": "
		+ StoreProblem::Describe(status, path);
	// Only the store's own code knows a damaged file, and removes one.
	if (status == B_BAD_DATA && !path.empty()) {
		message += "; \"prefsctl remove-set " + EscapedText::Escape(app) + " "
			+ EscapedText::Escape(set) + (user ? "" : " --common") + "\" removes it";
	}
	return Fail(message);
}
