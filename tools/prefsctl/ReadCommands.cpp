// The commands that only read: apps, sets, dump, get, export and check.
// None of them makes a file or a directory.
#include "Commands.h"

#include "CommandSupport.h"
#include "EntryValue.h"
#include "EscapedText.h"
#include "LoadedSet.h"
#include "SetEntry.h"
#include "SettingsText.h"
#include "StoreProblem.h"

#include <Message.h>

#include <algorithm>
#include <stdio.h>

using EscapedText::Quoted;

// Names go through Escape, so a name that holds a newline still takes one line. A tree without
// applications prints nothing and still gives 0.
int
CommandApps(const Invocation& invocation)
{
	for (const std::string& app : SettingsTree(invocation.user).Applications())
		printf("%s\n", EscapedText::Escape(app).c_str());
	return kExitOK;
}

int
CommandSets(const Invocation& invocation)
{
	SettingsTree tree(invocation.user);
	Target target;
	if (!DecodeTarget(invocation, 1, &target))
		return kExitUsage;
	if (!tree.HasApplication(target.app))
		return Fail("no application " + Quoted(target.app) + InTree(tree));
	// An application that exists but has no sets prints nothing and succeeds; only an unknown
	// application is a failure.
	for (const std::string& set : tree.Sets(target.app))
		printf("%s\n", EscapedText::Escape(set).c_str());
	return kExitOK;
}

// Loads a set that the listings show, without making anything.
static int
ReadSet(const Target& target, bool user, LoadedSet* set)
{
	// The check comes first so that a missing set gets its own message. A set that goes between
	// the check and the load is still not made, since kExistingOnly then gives B_ENTRY_NOT_FOUND,
	// which is reported as a failed read.
	if (int result = CheckSetExists(SettingsTree(user), target.app, target.set))
		return result;
	if (status_t status = set->Load(target.app, target.set, user, LoadedSet::kExistingOnly))
		return FailOnSet("read", target.app, target.set, user, status, set->Path());
	return kExitOK;
}

int
CommandDump(const Invocation& invocation)
{
	Target target;
	if (!DecodeTarget(invocation, 2, &target))
		return kExitUsage;
	LoadedSet set;
	if (int result = ReadSet(target, invocation.user, &set))
		return result;
	// Message() needs no null check here: Load gives B_UNSUPPORTED when the store hands out no
	// message, and ReadSet has then already returned.
	for (const SetEntry& entry : SetEntry::ReadAll(*set.Message())) {
		// An entry with three items prints three lines, each with the name, the type and that
		// item's own size.
		for (const std::string& line : entry.Lines(true))
			printf("%s\n", line.c_str());
	}
	return kExitOK;
}

int
CommandGet(const Invocation& invocation)
{
	Target target;
	if (!DecodeTarget(invocation, 3, &target))
		return kExitUsage;
	LoadedSet set;
	if (int result = ReadSet(target, invocation.user, &set))
		return result;
	for (const SetEntry& entry : SetEntry::ReadAll(*set.Message())) {
		if (entry.name != target.entry)
			continue;
		// Only the values are printed, one item a line, without name or type.
		for (const std::vector<uint8>& item : entry.items)
			printf("%s\n", EntryValue::Format(entry.type, item.data(), item.size()).c_str());
		return kExitOK;
	}
	return Fail("no entry " + Quoted(target.entry) + " in " + Quoted(target.set));
}

int
CommandExport(const Invocation& invocation)
{
	SettingsTree tree(invocation.user);
	Target target;
	// Passing the count of the arguments themselves lets one call serve both forms: APP SET
	// exports one set, APP alone exports all of its sets.
	if (!DecodeTarget(invocation, invocation.args.size(), &target))
		return kExitUsage;
	std::vector<std::string> sets;
	if (invocation.args.size() == 2) {
		if (int result = CheckSetExists(tree, target.app, target.set))
			return result;
		sets.push_back(target.set);
	} else {
		if (!tree.HasApplication(target.app))
			return Fail("no application " + Quoted(target.app) + InTree(tree));
		sets = tree.Sets(target.app);
	}

	// The leading "#" makes this line a comment to import, and Quoted keeps it on one line
	// whatever bytes the name holds.
	printf("# %s%s, from prefsctl export\n", Quoted(target.app).c_str(), InTree(tree).c_str());
	int result = kExitOK;
	for (const std::string& name : sets) {
		// A new object for each set, because its destructor releases the handle and the set before
		// the next one is loaded.
		LoadedSet set;
		status_t status = set.Load(target.app, name, invocation.user, LoadedSet::kExistingOnly);
		// A set removed since the listing is not exported, and not missed.
		if (status == B_ENTRY_NOT_FOUND)
			continue;
		if (status != B_OK) {
			// The failure is kept for the exit status while the remaining sets are still written,
			// so the output can be incomplete when the result is not 0.
			result = FailOnSet("export", target.app, name, invocation.user, status, set.Path());
			continue;
		}
		std::string text = SettingsText::Format(name, SetEntry::ReadAll(*set.Message()));
		fwrite(text.data(), 1, text.size(), stdout);
	}
	return result;
}

int
CommandCheck(const Invocation& invocation)
{
	// Both trees are checked whatever invocation.user says; index 0 is the user's, index 1 the
	// common one.
	SettingsTree trees[] = {SettingsTree(true), SettingsTree(false)};
	std::vector<std::string> apps;
	if (!invocation.args.empty()) {
		Target target;
		if (!DecodeTarget(invocation, 1, &target))
			return kExitUsage;
		if (!trees[0].HasApplication(target.app) && !trees[1].HasApplication(target.app))
			return Fail("no application " + Quoted(target.app)
				+ " in the user or the common settings");
		apps.push_back(target.app);
	} else {
		for (const SettingsTree& tree : trees) {
			for (const std::string& app : tree.Applications())
				apps.push_back(app);
		}
		// unique drops only neighbours that are equal, hence the sort. User a, b and common b, c
		// give a, b, b, c and then a, b, c; a second b would have its sets counted twice.
		std::sort(apps.begin(), apps.end());
		apps.erase(std::unique(apps.begin(), apps.end()), apps.end());
	}

	int checked = 0;
	int damaged = 0;
	int unreadable = 0;
	for (const std::string& app : apps) {
		for (const SettingsTree& tree : trees) {
			for (const std::string& name : tree.Sets(app)) {
				LoadedSet set;
				// kExistingOnly also makes a damaged file give B_BAD_DATA; with kEvenDamaged it
				// would load as an empty set and go unnoticed.
				status_t status = set.Load(app, name, tree.IsUser(), LoadedSet::kExistingOnly);
				if (status == B_ENTRY_NOT_FOUND)
					continue;
				// Counted after the skip above, so a set that went since the listing is left out,
				// while damaged and unreadable ones are included.
				checked++;
				std::string which = SetOfApp(name, app) + InTree(tree);
				// Through an add-on a set that cannot be loaded is one that
				// cannot be read: what the add-on means by its status is its
				// own.
				if (status == B_BAD_DATA && !set.Path().empty()) {
					damaged++;
					printf("%s is damaged: %s\n", which.c_str(),
						EscapedText::Escape(set.Path()).c_str());
				} else if (status != B_OK) {
					unreadable++;
					printf("%s cannot be read: %s\n", which.c_str(),
						StoreProblem::Describe(status, set.Path()).c_str());
				}
			}
		}
	}
	// With five sets, none damaged and two unreadable, the line reads "5 sets checked, 0 damaged,
	// 2 that cannot be read".
	printf("%d set%s checked", checked, checked == 1 ? "" : "s");
	if (damaged == 0 && unreadable == 0)
		printf(", none damaged\n");
	else if (unreadable == 0)
		printf(", %d damaged\n", damaged);
	else
		printf(", %d damaged, %d that cannot be read\n", damaged, unreadable);
	if (damaged > 0)
		printf("\"prefsctl remove-set APP SET [--common]\" removes a damaged set.\n");
	return damaged == 0 && unreadable == 0 ? kExitOK : kExitFailure;
}
