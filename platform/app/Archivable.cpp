#include "Archivable.h"

#include "Instantiation.h"
#include "Message.h"

#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// The registry of archivable classes is shared by every thread and every
// loaded image. One mutex guards the list of classes; it is never held
// while foreign code runs (an Instantiate function or the image loader,
// whose static initialisers register classes and so take the mutex
// themselves).
namespace {

struct ArchivableClass {
	std::string name;
	instantiation_func func;
	const void* codeAddress;
};

std::mutex sRegistryLock;

std::vector<ArchivableClass>&
Registry()
{
	// Built on first use, so that registrations from the static
	// initialisers of other images and translation units find it; never
	// destroyed, so that registrations dropped at exit still find it.
	static std::vector<ArchivableClass>* registry = new std::vector<ArchivableClass>;
	return *registry;
}

std::atomic<add_on_loader> sAddOnLoader{nullptr};

thread_local std::string sInstantiationError;
thread_local std::string sLoaderError;

// The "class" items of the archive, last first (up to the first that cannot
// be read, a string without its end); false, with the count, when there are
// more than an archive may name. Linear in the count.
bool
ClassNames(BMessage* from, std::vector<const char*>* names, int32* count)
{
	type_code type;
	*count = 0;
	if (from->GetInfo("class", &type, count) != B_OK || type != B_STRING_TYPE) {
		*count = 0;
		return true;
	}
	if (*count > B_ARCHIVE_MAX_CLASSES)
		return false;
	std::vector<const char*> found;
	const char* name;
	for (int32 i = 0; i < *count && from->FindString("class", i, &name) == B_OK; i++)
		found.push_back(name);
	names->assign(found.rbegin(), found.rend());
	return true;
}

// The first of the names that the registry knows, with its function.
instantiation_func
FindFirstKnown(const std::vector<const char*>& names, const char** found)
{
	for (const char* name : names) {
		instantiation_func func = find_instantiation_func(name);
		if (func != nullptr) {
			*found = name;
			return func;
		}
	}
	return nullptr;
}

} // namespace

BArchivable::BArchivable() = default;

BArchivable::BArchivable(BMessage*) {}

BArchivable::~BArchivable() = default;

status_t
BArchivable::Archive(BMessage*, bool) const
{
	return B_OK;
}

BArchivable*
BArchivable::Instantiate(BMessage*)
{
	// The base class alone is nothing worth building.
	return nullptr;
}

bool
validate_instantiation(BMessage* from, const char* className)
{
	if (from == nullptr || className == nullptr)
		return false;
	const char* name;
	for (int32 i = 0; from->FindString("class", i, &name) == B_OK; i++) {
		if (strcmp(name, className) == 0)
			return true;
	}
	return false;
}

namespace {

// Builds one archive's object, with the reasons of every failure.
BArchivable*
build_object(BMessage* from)
{
	std::vector<const char*> names;
	int32 count = 0;
	if (!ClassNames(from, &names, &count)) {
		// No class code could want so many, and a list that long costs the
		// shelf's window its time: the whole instantiation is refused.
		std::string reason = "it names " + std::to_string(count) + " classes, more than the "
			+ std::to_string(B_ARCHIVE_MAX_CLASSES) + " an archive may name";
		instantiation_refuse(reason.c_str());
		sInstantiationError = reason;
		return nullptr;
	}
	if (names.empty()) {
		sInstantiationError = "archive has no \"class\" field";
		return nullptr;
	}

	const char* found = nullptr;
	instantiation_func func = FindFirstKnown(names, &found);
	const char* signature = nullptr;
	if (func == nullptr && from->FindString("add_on", &signature) == B_OK) {
		add_on_loader loader = sAddOnLoader.load();
		sLoaderError.clear();
		status_t status;
		{
			// The image's static initialisers may build archives of their
			// own, on budgets of their own.
			Instantiation::Suspend suspended;
			status = loader != nullptr ? loader(signature) : B_UNSUPPORTED;
		}
		if (status < B_OK) {
			std::string why = loader == nullptr ? "no image loader is installed"
				: !sLoaderError.empty()         ? sLoaderError
												: strerror_status(status);
			sInstantiationError = std::string("cannot load the image for signature ") + signature
				+ ": " + why;
			return nullptr;
		}
		func = FindFirstKnown(names, &found);
	}
	if (func == nullptr) {
		sInstantiationError = std::string("no class named ") + names.front();
		if (signature != nullptr)
			sInstantiationError += std::string(" in the image for signature ") + signature;
		return nullptr;
	}

	// Copied now: Instantiate may change the archive.
	std::string className = found;
	BArchivable* object = func(from);
	if (object == nullptr) {
		sInstantiationError = className + "::Instantiate refused the archive";
		return nullptr;
	}
	sInstantiationError.clear();
	return object;
}

BArchivable*
build_level(Instantiation& instantiation, BMessage* from)
{
	if (!instantiation.Enter(from)) {
		sInstantiationError = instantiation.Reason();
		return nullptr;
	}
	BArchivable* object = build_object(from);
	instantiation.Leave();
	return object;
}

} // namespace

BArchivable*
instantiate_object(BMessage* from)
{
	return instantiate_object(from, instantiation_budget());
}

BArchivable*
instantiate_object(BMessage* from, const instantiation_budget& budget, instantiation_usage* usage)
{
	if (usage != nullptr)
		*usage = instantiation_usage();
	if (from == nullptr) {
		sInstantiationError = "no archive was given";
		if (usage != nullptr)
			usage->status = B_ERROR;
		return nullptr;
	}
	if (Instantiation* current = Instantiation::Current())
		return build_level(*current, from);

	Instantiation top(budget);
	BArchivable* object = top.Read(from) ? build_level(top, from) : nullptr;
	if (top.IsRefused()) {
		// Whatever was built of it goes, its threads with it.
		delete object;
		object = nullptr;
		sInstantiationError = "the archive is refused: " + top.Reason();
	}
	if (usage != nullptr)
		*usage = top.Usage(object != nullptr);
	return object;
}

bool
instantiation_reserve(int32 views, int32 threads)
{
	Instantiation* current = Instantiation::Current();
	return current == nullptr || current->Reserve(views, threads);
}

void
instantiation_refuse(const char* reason)
{
	if (Instantiation* current = Instantiation::Current())
		current->Refuse(B_BAD_DATA, reason != nullptr ? reason : "a value cannot be taken");
}

std::vector<BArchivable*>
instantiate_children(BMessage* archive)
{
	std::vector<BArchivable*> built;
	if (archive == nullptr)
		return built;
	Instantiation* current = Instantiation::Current();
	const std::vector<BMessage*>* children = current != nullptr ? current->ChildrenOf(archive)
																: nullptr;
	if (children != nullptr) {
		for (BMessage* child : *children) {
			if (current->IsRefused())
				break;
			if (BArchivable* object = instantiate_object(child))
				built.push_back(object);
		}
		return built;
	}
	// An archive outside any tree read: each child is read from it now.
	BMessage child;
	for (int32 i = 0; archive->FindMessage(B_ARCHIVE_CHILDREN_FIELD, i, &child) == B_OK; i++) {
		if (current != nullptr && current->IsRefused())
			break;
		if (BArchivable* object = instantiate_object(&child))
			built.push_back(object);
	}
	return built;
}

const char*
instantiation_error(void)
{
	return sInstantiationError.c_str();
}

instantiation_func
find_instantiation_func(const char* className)
{
	if (className == nullptr)
		return nullptr;
	std::lock_guard<std::mutex> lock(sRegistryLock);
	const std::vector<ArchivableClass>& registry = Registry();
	// The latest registration of a name wins: an image loaded later
	// brings the newer code.
	for (auto entry = registry.rbegin(); entry != registry.rend(); ++entry) {
		if (entry->name == className)
			return entry->func;
	}
	return nullptr;
}

void
register_archivable_class(const char* className, instantiation_func func, const void* codeAddress)
{
	if (className == nullptr || func == nullptr)
		return;
	std::lock_guard<std::mutex> lock(sRegistryLock);
	Registry().push_back(ArchivableClass{className, func, codeAddress});
}

void
unregister_archivable_class(const char* className, instantiation_func func)
{
	if (className == nullptr)
		return;
	std::lock_guard<std::mutex> lock(sRegistryLock);
	std::vector<ArchivableClass>& registry = Registry();
	for (auto entry = registry.begin(); entry != registry.end(); ++entry) {
		if (entry->name == className && entry->func == func) {
			registry.erase(entry);
			return;
		}
	}
}

void
set_add_on_loader(add_on_loader loader)
{
	sAddOnLoader.store(loader);
}

void
set_add_on_loader_error(const char* reason)
{
	sLoaderError = reason != nullptr ? reason : "";
}
