// The commands that change the store: set, delete, import, remove-set and
// remove-app. A change to a set happens inside one transaction: begin,
// reload, change, save, end, so that a running program's saves are kept.
#include "Commands.h"

#include "CommandSupport.h"
#include "EntryValue.h"
#include "EscapedText.h"
#include "LoadedSet.h"
#include "SetEntry.h"
#include "SettingsText.h"
#include "StoreProblem.h"
#include "StoreServer.h"

#include <Message.h>
#include <libprefs.h>

#include <errno.h>
#include <map>
#include <memory>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

using EscapedText::Quoted;

// Changes a loaded set inside a transaction. The change gives an exit
// status; when it is not 0, nothing is saved.
template<typename Change>
static int
ChangeSet(const Target& target, bool user, LoadedSet* set, Change change)
{
	if (status_t status = set->Begin())
		return FailOnSet("read", target.app, target.set, user, status, set->Path());
	if (int result = change())
		return result;
	if (status_t status = set->SaveAndEnd())
		return FailOnSet("save", target.app, target.set, user, status, set->Path());
	return kExitOK;
}

// The line that refuses to change an entry's type without --force.
static std::string
TypeKept(const std::string& name, type_code held, type_code wanted)
{
	return "the entry " + Quoted(name) + " holds a '" + EntryValue::FormatType(held)
		+ "'; --force stores a '" + EntryValue::FormatType(wanted) + "' in its place";
}

int
CommandSet(const Invocation& invocation)
{
	Target target;
	if (!DecodeTarget(invocation, 3, &target))
		return kExitUsage;
	const std::string& typeText = invocation.args[3];
	std::string value = invocation.args[4];
	for (size_t i = 5; i < invocation.args.size(); i++)
		value += " " + invocation.args[i];
	type_code type;
	if (!EntryValue::ParseType(typeText, &type))
		return Refuse("a type is four characters, such as LONG, or 0x and eight hex digits: "
			+ Quoted(typeText));
	if (type == B_ANY_TYPE)
		return Refuse("'ANYT' cannot be stored");
	std::vector<uint8> bytes;
	std::string problem;
	if (!EntryValue::Parse(type, value, &bytes, &problem))
		return Refuse("cannot use " + Quoted(value) + " as '" + EntryValue::FormatType(type)
			+ "': " + problem);

	// Unlike the other commands, set makes the set when it is missing.
	LoadedSet set;
	if (status_t status = set.Load(target.app, target.set, invocation.user,
			LoadedSet::kMakeMissing))
		return FailOnSet("load", target.app, target.set, invocation.user, status, set.Path());
	return ChangeSet(target, invocation.user, &set, [&]() -> int {
		type_code held;
		if (!invocation.force && set.Message()->GetInfo(target.entry.c_str(), &held) == B_OK
			&& held != type)
			return Refuse(TypeKept(target.entry, held, type));
		status_t status = PREFSetData(set.Set(), target.entry.c_str(), bytes.data(), bytes.size(),
			type);
		return status == B_OK ? kExitOK
							  : Fail("cannot set " + Quoted(target.entry) + ": "
								  + StoreProblem::Describe(status, set.Path()));
	});
}

int
CommandDelete(const Invocation& invocation)
{
	Target target;
	if (!DecodeTarget(invocation, 3, &target))
		return kExitUsage;
	if (int result = CheckSetExists(SettingsTree(invocation.user), target.app, target.set))
		return result;
	LoadedSet set;
	if (status_t status = set.Load(target.app, target.set, invocation.user,
			LoadedSet::kExistingOnly))
		return FailOnSet("load", target.app, target.set, invocation.user, status, set.Path());
	return ChangeSet(target, invocation.user, &set, [&]() -> int {
		status_t status = PREFDelete(set.Set(), target.entry.c_str());
		if (status == B_NAME_NOT_FOUND)
			return Fail("no entry " + Quoted(target.entry) + " in " + Quoted(target.set));
		return status == B_OK ? kExitOK
							  : Fail("cannot delete " + Quoted(target.entry) + ": "
								  + StoreProblem::Describe(status, set.Path()));
	});
}

// The first entry of the text whose type differs from the one the set
// holds under that name, or null.
static const SetEntry*
ChangedType(const SetText& text, const BMessage& message, type_code* held)
{
	for (const SetEntry& entry : text.entries) {
		if (message.GetInfo(entry.name.c_str(), held) == B_OK && *held != entry.type)
			return &entry;
	}
	return nullptr;
}

static bool
ReadAllInput(FILE* input, std::string* text)
{
	char buffer[65536];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), input)) > 0)
		text->append(buffer, got);
	return !ferror(input);
}

static std::string
QuotedList(const std::vector<std::string>& names)
{
	std::string list;
	for (const std::string& name : names)
		list += (list.empty() ? "" : ", ") + Quoted(name);
	return list;
}

int
CommandImport(const Invocation& invocation)
{
	Target target;
	if (!DecodeTarget(invocation, 1, &target))
		return kExitUsage;
	std::string input;
	if (!ReadAllInput(stdin, &input))
		return Fail(std::string("cannot read the standard input: ") + strerror(errno));
	std::vector<SetText> texts;
	std::string problem;
	if (!SettingsText::Parse(input, &texts, &problem))
		return Refuse("nothing imported: " + problem);
	for (const SetText& text : texts) {
		std::string bad = SetNameProblem(text.name);
		if (!bad.empty())
			return Refuse("nothing imported: line " + std::to_string(text.line) + ": " + bad);
	}

	// Every set that exists is read first, so that a damaged set or an entry
	// whose type would change stops the import before anything changed.
	SettingsTree tree(invocation.user);
	bool keepTypes = !invocation.force && !invocation.replace;
	std::vector<std::unique_ptr<LoadedSet>> sets;
	for (const SetText& text : texts) {
		sets.push_back(std::make_unique<LoadedSet>());
		if (!tree.HasSet(target.app, text.name))
			continue;
		LoadedSet& set = *sets.back();
		status_t status = set.Load(target.app, text.name, invocation.user,
			LoadedSet::kExistingOnly);
		if (status == B_ENTRY_NOT_FOUND)
			continue;
		if (status != B_OK) {
			FailOnSet("import into", target.app, text.name, invocation.user, status, set.Path());
			return Fail("nothing imported");
		}
		type_code held;
		const SetEntry* entry = ChangedType(text, *set.Message(), &held);
		if (keepTypes && entry != nullptr)
			return Refuse("nothing imported: set " + Quoted(text.name) + ": "
				+ TypeKept(entry->name, held, entry->type));
	}

	std::vector<std::string> imported;
	for (size_t i = 0; i < texts.size(); i++) {
		const SetText& text = texts[i];
		LoadedSet& set = *sets[i];
		Target one{target.app, text.name, ""};
		if (set.Set() == nullptr) {
			if (status_t status = set.Load(target.app, text.name, invocation.user,
					LoadedSet::kMakeMissing)) {
				FailOnSet("import into", target.app, text.name, invocation.user, status,
					set.Path());
				break;
			}
		}
		int result = ChangeSet(one, invocation.user, &set, [&]() -> int {
			BMessage* message = set.Message();
			type_code held;
			const SetEntry* changed = ChangedType(text, *message, &held);
			// A program saved another type since the first look.
			if (keepTypes && changed != nullptr)
				return Fail("set " + Quoted(text.name) + ": "
					+ TypeKept(changed->name, held, changed->type));
			if (invocation.replace)
				message->MakeEmpty();
			for (const SetEntry& entry : text.entries) {
				if (status_t status = entry.WriteTo(message))
					return Fail("cannot import " + Quoted(entry.name) + " into "
						+ Quoted(text.name) + ": " + StoreProblem::Describe(status, set.Path()));
			}
			return kExitOK;
		});
		if (result != kExitOK)
			break;
		imported.push_back(text.name);
	}
	if (imported.size() == texts.size())
		return kExitOK;
	std::vector<std::string> left;
	for (size_t i = imported.size(); i < texts.size(); i++)
		left.push_back(texts[i].name);
	if (!imported.empty())
		Complain("imported before the failure: " + QuotedList(imported));
	return Fail("not imported: " + QuotedList(left));
}

int
CommandRemoveSet(const Invocation& invocation)
{
	Target target;
	if (!DecodeTarget(invocation, 2, &target))
		return kExitUsage;
	if (int result = CheckSetExists(SettingsTree(invocation.user), target.app, target.set))
		return result;
	LoadedSet set;
	status_t status = set.Load(target.app, target.set, invocation.user, LoadedSet::kEvenDamaged);
	if (status == B_OK)
		status = set.Remove();
	if (status != B_OK)
		return FailOnSet("remove", target.app, target.set, invocation.user, status, set.Path());
	return kExitOK;
}

static bool
IsDirectory(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int
CommandRemoveApp(const Invocation& invocation)
{
	Target target;
	if (!DecodeTarget(invocation, 1, &target))
		return kExitUsage;
	const std::string& app = target.app;
	SettingsTree user(true);
	SettingsTree common(false);
	if (!user.HasApplication(app) && !common.HasApplication(app))
		return Fail("no application " + Quoted(app) + " in the user or the common settings");

	// The store empties both trees and keeps their directories, which a
	// running program of the application needs to save again. A directory
	// that the removal had to make for a tree that did not exist is not
	// left behind. An add-on's directories, if it has any, are its own.
	const bool own = StoreServer::IsOwnCode();
	std::string userDir = own ? user.SetDirectory(app) : "";
	std::string commonDir = own ? common.SetDirectory(app) : "";
	std::string commonAppDir = own ? commonDir.substr(0, commonDir.rfind('/')) : "";
	bool hadUser = !own || IsDirectory(userDir);
	bool hadCommon = !own || IsDirectory(commonDir);
	bool hadCommonApp = !own || IsDirectory(commonAppDir);

	_PREFHandle* handle = nullptr;
	status_t status = PREFInit(app.c_str(), &handle);
	if (status == B_OK) {
		status = PREFRemoveApp(handle);
		// The handle is gone whatever the removal gave, unless it was in use.
		if (status != PREF_IN_USE)
			handle = nullptr;
	}
	if (handle != nullptr)
		PREFShutdown(handle);
	if (!hadCommon)
		rmdir(commonDir.c_str());
	if (!hadCommonApp)
		rmdir(commonAppDir.c_str());
	if (!hadUser)
		rmdir(userDir.c_str());

	// What is left is looked at whatever the store said, so that nothing
	// the removal missed goes unreported.
	std::vector<std::string> userLeft = user.Leftovers(app);
	std::vector<std::string> commonLeft = common.Leftovers(app);
	if (status == B_OK && userLeft.empty() && commonLeft.empty())
		return kExitOK;
	std::string why = status != B_OK ? ": " + StoreProblem::Describe(status, userDir) : "";
	Complain("cannot remove everything " + Quoted(app) + " stored" + why);
	if (!userLeft.empty())
		Complain("left" + InTree(user) + ": " + QuotedList(userLeft));
	if (!commonLeft.empty())
		Complain("left" + InTree(common) + ": " + QuotedList(commonLeft));
	return kExitFailure;
}
