#include "Commands.h"

#include "EntryValue.h"
#include "SettingsTree.h"

#include <Message.h>
#include <libprefs.h>

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

void Complain(const std::string& message)
{
	fprintf(stderr, "prefsctl: %s\n", message.c_str());
}

static int Fail(const std::string& message)
{
	Complain(message);
	return kExitFailure;
}

static int Refuse(const std::string& message)
{
	Complain(message);
	return kExitUsage;
}

static std::string Quoted(const std::string& text)
{
	return "\"" + text + "\"";
}

static std::string Because(status_t status)
{
	return std::string(": ") + strerror_status(status);
}

static std::string InTree(const SettingsTree& tree)
{
	return std::string(" in the ") + tree.Name() + " settings";
}

// The store refuses a "/" in an application's name; saying so here gives
// the user a clearer line than the store's B_BAD_VALUE.
static bool GoodAppName(const std::string& app)
{
	if (app.find('/') == std::string::npos)
		return true;
	Complain("an application name may not contain \"/\": " + Quoted(app));
	return false;
}

// A set name is a path below the application's directory: its parts may
// not be empty, "." or "..", so that it names a file inside that directory.
static bool GoodSetName(const std::string& set)
{
	bool good = !set.empty();
	size_t start = 0;
	while (good) {
		size_t slash = set.find('/', start);
		std::string part = set.substr(start, slash == std::string::npos ? slash : slash - start);
		good = !part.empty() && part != "." && part != "..";
		if (slash == std::string::npos)
			break;
		start = slash + 1;
	}
	if (!good)
		Complain("a set name is one or more parts joined by \"/\", none of them empty, "
			"\".\" or \"..\": " + Quoted(set));
	return good;
}

static bool GoodEntryName(const std::string& name)
{
	if (!name.empty())
		return true;
	Complain("an entry name may not be empty");
	return false;
}

// Checks, through the listings and without making anything, that the set
// exists; complains when it does not.
static int CheckSetExists(const SettingsTree& tree, const std::string& app,
	const std::string& set)
{
	if (!GoodAppName(app) || !GoodSetName(set))
		return kExitUsage;
	if (!tree.HasApplication(app))
		return Fail("no application " + Quoted(app) + InTree(tree));
	if (!tree.HasSet(app, set))
		return Fail("no set " + Quoted(set) + " of " + Quoted(app) + InTree(tree));
	return kExitOK;
}

// A set loaded for one command, released with everything it holds when the
// command ends.
class LoadedSet {
public:
	~LoadedSet()
	{
		if (fTransaction != nullptr)
			PREFEndTransaction(fTransaction);
		if (fSet != nullptr)
			PREFDisposeSet(&fSet);
		if (fHandle != nullptr)
			PREFShutdown(fHandle);
	}

	status_t Load(const std::string& app, const std::string& set, bool user)
	{
		fPath = SettingsTree(user).SetFile(app, set);
		status_t status = PREFInit(app.c_str(), &fHandle);
		if (status == B_OK)
			status = PREFLoadSet(fHandle, set.c_str(), user, &fSet);
		return status;
	}

	// Locks the file and reads it again, so that a change made now starts
	// from what a running program last saved and is not lost when it saves.
	status_t Begin()
	{
		status_t status = PREFBeginTransaction(fSet, &fTransaction);
		if (status != B_OK)
			return status;
		status = PREFReloadSet(fSet);
		struct stat info;
		if (status == B_ERROR && stat(fPath.c_str(), &info) == 0 && info.st_size < 4) {
			// A file too short for a length holds an empty set.
			BMessage* message = PREFGetMessage(fSet);
			status = message != nullptr ? message->MakeEmpty() : B_ERROR;
		}
		return status;
	}

	status_t SaveAndEnd()
	{
		status_t status = PREFSaveSet(fSet);
		status_t ended = PREFEndTransaction(fTransaction);
		fTransaction = nullptr;
		return status != B_OK ? status : ended;
	}

	// After PREFRemoveSet the set is gone, or is released with its handle.
	void Forget() { fSet = nullptr; }

	_PREFSet* Set() const { return fSet; }
	const std::string& Path() const { return fPath; }

private:
	_PREFHandle* fHandle = nullptr;
	_PREFSet* fSet = nullptr;
	_PREFTransaction* fTransaction = nullptr;
	std::string fPath;
};

int CommandApps(const Invocation& invocation)
{
	for (const std::string& app : SettingsTree(invocation.user).Applications())
		printf("%s\n", app.c_str());
	return kExitOK;
}

int CommandSets(const Invocation& invocation)
{
	SettingsTree tree(invocation.user);
	const std::string& app = invocation.args[0];
	if (!GoodAppName(app))
		return kExitUsage;
	if (!tree.HasApplication(app))
		return Fail("no application " + Quoted(app) + InTree(tree));
	for (const std::string& set : tree.Sets(app))
		printf("%s\n", set.c_str());
	return kExitOK;
}

static int LoadSet(const Invocation& invocation, LoadedSet* set)
{
	if (status_t status = set->Load(invocation.args[0], invocation.args[1], invocation.user))
		return Fail("cannot load " + Quoted(invocation.args[1]) + Because(status));
	return kExitOK;
}

// Loads the set named by the first two arguments, after making sure
// through the listings that it exists.
static int LoadListedSet(const Invocation& invocation, LoadedSet* set)
{
	const std::string& app = invocation.args[0];
	const std::string& setName = invocation.args[1];
	if (int result = CheckSetExists(SettingsTree(invocation.user), app, setName))
		return result;
	return LoadSet(invocation, set);
}

// The same for a command whose third argument names an entry.
static int LoadListedSetForEntry(const Invocation& invocation, LoadedSet* set)
{
	if (!GoodEntryName(invocation.args[2]))
		return kExitUsage;
	return LoadListedSet(invocation, set);
}

// Changes a loaded set inside a transaction: begin, reload, change, save,
// end. The change gives an exit status.
template<typename Change>
static int ChangeSet(LoadedSet* set, const std::string& setName, Change change)
{
	if (status_t status = set->Begin())
		return Fail("cannot read " + Quoted(setName) + Because(status));
	if (int result = change())
		return result;
	if (status_t status = set->SaveAndEnd())
		return Fail("cannot save " + Quoted(setName) + Because(status));
	return kExitOK;
}

int CommandDump(const Invocation& invocation)
{
	LoadedSet set;
	if (int result = LoadListedSet(invocation, &set))
		return result;

	_PREFDataIterator* cookie = nullptr;
	char name[B_PATH_NAME_LENGTH];
	type_code type;
	while (PREFListData(set.Set(), &cookie, name, sizeof(name), &type) == B_OK) {
		const void* data = nullptr;
		ssize_t size = 0;
		if (PREFGetData(set.Set(), name, &data, &size, &type) != B_OK) {
			Complain("cannot read the entry " + Quoted(name));
			continue;
		}
		printf("%s\t%s\t%zd\t%s\n", name, EntryValue::FormatType(type).c_str(), size,
			EntryValue::Format(type, data, size).c_str());
	}
	PREFDisposeDataCookie(nullptr, cookie);
	return kExitOK;
}

int CommandGet(const Invocation& invocation)
{
	const std::string& name = invocation.args[2];
	LoadedSet set;
	if (int result = LoadListedSetForEntry(invocation, &set))
		return result;
	const void* data = nullptr;
	ssize_t size = 0;
	type_code type = 0;
	if (PREFGetData(set.Set(), name.c_str(), &data, &size, &type) != B_OK)
		return Fail("no entry " + Quoted(name) + " in " + Quoted(invocation.args[1]));
	printf("%s\n", EntryValue::Format(type, data, size).c_str());
	return kExitOK;
}

int CommandSet(const Invocation& invocation)
{
	const std::string& setName = invocation.args[1];
	const std::string& name = invocation.args[2];
	std::string value = invocation.args[4];
	for (size_t i = 5; i < invocation.args.size(); i++)
		value += " " + invocation.args[i];
	if (!GoodAppName(invocation.args[0]) || !GoodSetName(setName) || !GoodEntryName(name))
		return kExitUsage;
	type_code type;
	if (!EntryValue::ParseType(invocation.args[3], &type))
		return Refuse("a type is four characters, such as LONG: " + Quoted(invocation.args[3]));
	std::vector<uint8> bytes;
	std::string problem;
	if (!EntryValue::Parse(type, value, &bytes, &problem))
		return Refuse("cannot use " + Quoted(value) + " as '" + invocation.args[3] + "': "
			+ problem);

	// Unlike the other commands, set makes the set when it is missing.
	LoadedSet set;
	if (int result = LoadSet(invocation, &set))
		return result;
	return ChangeSet(&set, setName, [&] {
		status_t status = PREFSetData(set.Set(), name.c_str(), bytes.data(), bytes.size(),
			type);
		return status == B_OK ? kExitOK : Fail("cannot set " + Quoted(name) + Because(status));
	});
}

int CommandDelete(const Invocation& invocation)
{
	const std::string& setName = invocation.args[1];
	const std::string& name = invocation.args[2];
	LoadedSet set;
	if (int result = LoadListedSetForEntry(invocation, &set))
		return result;
	return ChangeSet(&set, setName, [&] {
		status_t status = PREFDelete(set.Set(), name.c_str());
		if (status == B_NAME_NOT_FOUND)
			return Fail("no entry " + Quoted(name) + " in " + Quoted(setName));
		return status == B_OK ? kExitOK : Fail("cannot delete " + Quoted(name) + Because(status));
	});
}

int CommandRemoveSet(const Invocation& invocation)
{
	LoadedSet set;
	if (int result = LoadListedSet(invocation, &set))
		return result;
	status_t status = PREFRemoveSet(set.Set());
	set.Forget();
	if (status != B_OK)
		return Fail("cannot remove " + Quoted(invocation.args[1]) + Because(status));
	return kExitOK;
}

static bool IsDirectory(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int CommandRemoveApp(const Invocation& invocation)
{
	const std::string& app = invocation.args[0];
	if (!GoodAppName(app))
		return kExitUsage;
	SettingsTree user(true);
	SettingsTree common(false);
	if (!user.HasApplication(app) && !common.HasApplication(app))
		return Fail("no application " + Quoted(app) + " in the user or the common settings");

	// The store empties both trees and keeps their directories, which a
	// running program of the application needs to save again. A directory
	// that the removal had to make for a tree that did not exist is not
	// left behind.
	std::string userDir = user.SetDirectory(app);
	std::string commonDir = common.SetDirectory(app);
	std::string commonAppDir = commonDir.substr(0, commonDir.rfind('/'));
	bool hadUser = IsDirectory(userDir);
	bool hadCommon = IsDirectory(commonDir);
	bool hadCommonApp = IsDirectory(commonAppDir);

	_PREFHandle* handle = nullptr;
	status_t status = PREFInit(app.c_str(), &handle);
	if (status == B_OK)
		status = PREFRemoveApp(handle);
	if (status != B_OK) {
		if (handle != nullptr)
			PREFShutdown(handle);
		return Fail("cannot remove " + Quoted(app) + Because(status));
	}
	if (!hadCommon)
		rmdir(commonDir.c_str());
	if (!hadCommonApp)
		rmdir(commonAppDir.c_str());
	if (!hadUser)
		rmdir(userDir.c_str());
	return kExitOK;
}

namespace {

struct Watched {
	std::string name;
};

void ReportChange(_PREFSet*, void* data)
{
	printf("%s: changed\n", static_cast<Watched*>(data)->name.c_str());
	fflush(stdout);
}

}

int CommandWatch(const Invocation& invocation)
{
	const std::string& setName = invocation.args[1];
	if (int result = CheckSetExists(SettingsTree(invocation.user), invocation.args[0], setName))
		return result;

	// Blocked before the listener's thread exists, so that the signals come
	// to this thread's sigtimedwait only.
	sigset_t stop;
	sigemptyset(&stop);
	sigaddset(&stop, SIGINT);
	sigaddset(&stop, SIGTERM);
	sigaddset(&stop, SIGHUP);
	pthread_sigmask(SIG_BLOCK, &stop, nullptr);

	// The listener uses watched until the set is released, so it outlives
	// the set.
	Watched watched{setName};
	LoadedSet set;
	if (int result = LoadSet(invocation, &set))
		return result;
	if (status_t status = PREFListen(set.Set(), ReportChange, &watched))
		return Fail("cannot watch " + Quoted(setName) + Because(status));

	// The listener ends by itself when the file goes; so does the watch.
	for (;;) {
		struct timespec second = {1, 0};
		if (sigtimedwait(&stop, nullptr, &second) > 0)
			return kExitOK;
		struct stat info;
		if (stat(set.Path().c_str(), &info) != 0 && errno == ENOENT)
			return Fail("the set " + Quoted(setName) + " was removed");
	}
}
