// prefsctl watch: a line for every entry of a set that is added, changed or
// removed, until a signal ends the watch or the set is removed for good.
//
// The watch looks at the set every POLL_INTERVAL, reading it as every other
// reading command does (without making anything) and comparing what it
// read with what it read the time before. It does not use the store's
// listener: that ends when the file goes, and a watch must follow a set
// that is removed and made again, as a program's own removal and save do.
// A set missing at one look and still missing at the next is removed for
// good. The watch is one thread; a signal ends it at once, even while a
// look waits for a program that holds the file.
#include "Commands.h"

#include "CommandSupport.h"
#include "EscapedText.h"
#include "LoadedSet.h"
#include "SetEntry.h"
#include "StoreServer.h"

#include <Message.h>
#include <libprefs.h>

#include <errno.h>
#include <map>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

// The watch holds nothing that needs cleaning up at its end: the kernel
// drops a file lock with the process, and every line is flushed as printed.
static void
EndWatch(int)
{
	_exit(kExitOK);
}

static void
Sleep(bigtime_t microseconds)
{
	struct timespec time = {(time_t)(microseconds / 1000000),
		(long)(microseconds % 1000000) * 1000};
	while (nanosleep(&time, &time) != 0 && errno == EINTR) {
	}
}

// How long the watch waits between looks. The store's own code read
// POLL_INTERVAL from the environment when the first look opened its
// handle. An add-on's PREFInit leaves the store's variable alone, so the
// environment is read here by the rule the store's own code follows: a
// whole number taken as unsigned 32 bits, seconds up to 3999, milliseconds
// up to 499999, microseconds above; 0 or no number leaves 9 seconds.
static bigtime_t
LookInterval()
{
	if (StoreServer::IsOwnCode())
		return __atomic_load_n(&POLL_INTERVAL, __ATOMIC_RELAXED);
	const char* text = getenv("POLL_INTERVAL");
	uint32 value = text != nullptr ? (uint32)strtol(text, nullptr, 10) : 0;
	if (value == 0)
		return 9000000;
	if (value <= 3999)
		return (bigtime_t)value * 1000000;
	if (value <= 499999)
		return (bigtime_t)value * 1000;
	return value;
}

static status_t
Look(const Target& target, bool user, std::vector<SetEntry>* entries, std::string* path)
{
	LoadedSet set;
	status_t status = set.Load(target.app, target.set, user, LoadedSet::kExistingOnly);
	*path = set.Path();
	if (status == B_OK)
		*entries = SetEntry::ReadAll(*set.Message());
	return status;
}

static void
PrintLines(const char* what, const SetEntry& entry)
{
	for (const std::string& line : entry.Lines(false))
		printf("%s\t%s\n", what, line.c_str());
}

// The lines from one look to the next: changed and added entries in the
// set's order, then the removed ones.
static void
PrintChanges(const std::vector<SetEntry>& before, const std::vector<SetEntry>& now)
{
	std::map<std::string, const SetEntry*> old;
	for (const SetEntry& entry : before)
		old[entry.name] = &entry;
	std::map<std::string, bool> present;
	for (const SetEntry& entry : now) {
		present[entry.name] = true;
		auto found = old.find(entry.name);
		if (found == old.end())
			PrintLines("added", entry);
		else if (!(*found->second == entry))
			PrintLines("changed", entry);
	}
	for (const SetEntry& entry : before) {
		if (present.count(entry.name) == 0)
			printf("removed\t%s\n", EscapedText::Escape(entry.name).c_str());
	}
	fflush(stdout);
}

int
CommandWatch(const Invocation& invocation)
{
	Target target;
	if (!DecodeTarget(invocation, 2, &target))
		return kExitUsage;
	if (int result = CheckSetExists(SettingsTree(invocation.user), target.app, target.set))
		return result;

	struct sigaction action = {};
	action.sa_handler = EndWatch;
	sigemptyset(&action.sa_mask);
	for (int signal : {SIGINT, SIGTERM, SIGHUP})
		sigaction(signal, &action, nullptr);

	std::vector<SetEntry> entries;
	std::string path;
	if (status_t status = Look(target, invocation.user, &entries, &path))
		return FailOnSet("watch", target.app, target.set, invocation.user, status, path);
	bigtime_t interval = LookInterval();

	bool missing = false;
	bool damaged = false;
	for (;;) {
		Sleep(interval);
		std::vector<SetEntry> now;
		status_t status = Look(target, invocation.user, &now, &path);
		if (status == B_ENTRY_NOT_FOUND) {
			if (missing)
				return Fail("the set " + EscapedText::Quoted(target.set) + " was removed");
			missing = true;
			continue;
		}
		missing = false;
		if (status == B_BAD_DATA) {
			// A program may write it whole again; the watch says so once
			// and goes on.
			if (!damaged)
				FailOnSet("read", target.app, target.set, invocation.user, status, path);
			damaged = true;
			continue;
		}
		if (status != B_OK)
			return FailOnSet("watch", target.app, target.set, invocation.user, status, path);
		damaged = false;
		PrintChanges(entries, now);
		entries = std::move(now);
	}
}
