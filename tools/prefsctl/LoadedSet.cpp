#include "LoadedSet.h"

#include "SettingsTree.h"
#include "StoreServer.h"

#include <Message.h>

#include <sys/stat.h>

LoadedSet::~LoadedSet()
{
	if (fTransaction != nullptr)
		PREFEndTransaction(fTransaction);
	// The handle's last shutdown releases the set without touching its
	// file, whichever code serves the store; an add-on's PREFDisposeSet may
	// lock the file again, and make it anew if it went meanwhile.
	if (fHandle != nullptr)
		PREFShutdown(fHandle);
}

status_t
LoadedSet::Load(const std::string& app, const std::string& set, bool user, Mode mode)
{
	const bool own = StoreServer::IsOwnCode();
	fPath = own ? SettingsTree(user).SetFile(app, set) : "";
	// An add-on offers the plain load only, which makes a set that is
	// missing: a set that its listing does not show is missing.
	if (!own && mode == kExistingOnly && !SettingsTree(user).HasSet(app, set))
		return B_ENTRY_NOT_FOUND;
	// A load that found nothing may be tried again with another mode,
	// through the handle it opened.
	if (fHandle == nullptr) {
		if (status_t status = PREFInit(app.c_str(), &fHandle))
			return status;
	}
	status_t status;
	if (own) {
		uint32 flags = mode == kExistingOnly ? PREF_LOAD_EXISTING
			: mode == kEvenDamaged           ? PREF_LOAD_DAMAGED
											 : 0;
		status = PREFLoadSetEtc(fHandle, set.c_str(), user, flags, &fSet);
	} else {
		status = PREFLoadSet(fHandle, set.c_str(), user, &fSet);
	}
	// The commands read and write the entries through the set's message;
	// an add-on may hand out none.
	if (status == B_OK && Message() == nullptr)
		status = B_UNSUPPORTED;
	return status;
}

status_t
LoadedSet::Begin()
{
	status_t status = PREFBeginTransaction(fSet, &fTransaction);
	if (status != B_OK)
		return status;
	status = PREFReloadSet(fSet);
	struct stat info;
	if (status == B_ERROR && StoreServer::IsOwnCode() && stat(fPath.c_str(), &info) == 0
		&& info.st_size < 4) {
		// A file too short for a length holds an empty set.
		BMessage* message = Message();
		status = message != nullptr ? message->MakeEmpty() : B_ERROR;
	}
	return status;
}

status_t
LoadedSet::SaveAndEnd()
{
	status_t status = PREFSaveSet(fSet);
	status_t ended = PREFEndTransaction(fTransaction);
	fTransaction = nullptr;
	return status != B_OK ? status : ended;
}

status_t
LoadedSet::Remove()
{
	if (fTransaction != nullptr) {
		PREFEndTransaction(fTransaction);
		fTransaction = nullptr;
	}
	// Whatever it gives, the set record is gone (or goes with the handle).
	status_t status = PREFRemoveSet(fSet);
	fSet = nullptr;
	return status;
}

BMessage*
LoadedSet::Message() const
{
	return fSet != nullptr ? PREFGetMessage(fSet) : nullptr;
}
