/*
 * Gives a message receiver its name, its link to a looper and an empty MessageReceived; Archive
 * and the archive constructor carry the name through one field.
 */
#include "Handler.h"

#include "Looper.h"
#include "Message.h"

#include <stdlib.h>
#include <string.h>

BHandler::BHandler(const char* name)
	: fName(name != nullptr ? strdup(name) : nullptr)
{
}

BHandler::BHandler(BMessage* archive)
	: BArchivable(archive)
{
	const char* name = nullptr;
	if (archive != nullptr && archive->FindString("_name", &name) == B_OK && name != nullptr)
		fName = strdup(name);
}

BHandler::~BHandler()
{
	// When fLooper is this very object, its BLooper part is already destroyed here, so
	// RemoveHandler must not be called on it.
	if (fLooper != nullptr && fLooper != this)
		fLooper->RemoveHandler(this);
	free(fName);
}

void
BHandler::MessageReceived(BMessage*)
{
}

BLooper*
BHandler::Looper() const
{
	return fLooper;
}

const char*
BHandler::Name() const
{
	return fName;
}

void
BHandler::SetName(const char* name)
{
	free(fName);
	fName = name != nullptr ? strdup(name) : nullptr;
}

status_t
BHandler::Archive(BMessage* into, bool deep) const
{
	if (into == nullptr)
		return B_BAD_VALUE;
	status_t status = BArchivable::Archive(into, deep);
	// A handler without a name writes no field, so the one rebuilt from it has a null name too.
	if (status == B_OK && fName != nullptr)
		status = into->AddString("_name", fName);
	return status;
}
