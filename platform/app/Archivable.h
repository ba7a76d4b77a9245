// Archiving: objects that write themselves into a message and are built
// again from one.
//
// An archive names its class in the string field "class" (one item per class
// that wrote into it; validate_instantiation() accepts an archive when any of
// them names the class asked for) and may name the image that holds the
// code in the string field "add_on" (an application signature). An archive
// whose "class" field holds more than B_ARCHIVE_MAX_CLASSES items is none
// that a class wrote: instantiate_object() refuses it whole.
//
// Classes make themselves known to instantiate_object() with
// REGISTER_ARCHIVABLE_CLASS(ClassName) in one source file of the image that
// holds their code; the class needs a static
// BArchivable* Instantiate(BMessage*). The registry is per image: unloading
// an image removes its classes.
#ifndef VISTREL_ARCHIVABLE_H
#define VISTREL_ARCHIVABLE_H

#include "SupportDefs.h"

#include <vector>

class BMessage;

class VISTREL_EXPORT BArchivable {
public:
	BArchivable();
	explicit BArchivable(BMessage* from);
	virtual ~BArchivable();

	// The base class writes nothing and returns B_OK.
	virtual status_t Archive(BMessage* into, bool deep = true) const;
	static BArchivable* Instantiate(BMessage* from);
};

typedef BArchivable* (*instantiation_func)(BMessage*);

// True when one of the archive's "class" items is className.
VISTREL_EXPORT bool validate_instantiation(BMessage* from, const char* className);

// The most "class" items that an archive instantiate_object() builds may
// hold: a class and the classes it derives from, with room to spare.
#define B_ARCHIVE_MAX_CLASSES 64

// The field in which an archive keeps the archives of its child objects,
// as a view writes its child views: B_MESSAGE_TYPE items.
#define B_ARCHIVE_CHILDREN_FIELD "_views"

// The bounds of one instantiate_object() call with all that it builds: how
// deep child archives may nest below the archive given (its children are
// one level down), how many views it may build in all (the archive itself,
// each nested archive, and what its classes build in code of their own and
// reserve with instantiation_reserve()), and how many threads its classes
// may reserve (-1: no bound of its own).
struct VISTREL_EXPORT instantiation_budget {
	int32 depth = 16;
	int32 views = 1024;
	int32 threads = -1;
};

// What one instantiate_object() call used of its budget, and how it ended:
// B_OK when it built the object; B_NO_MORE_THREADS when the thread budget
// was too small for it; B_BAD_DATA when the archive went beyond its budget
// of depth or views, or an archive constructor refused a value of it; or
// B_ERROR for any other failure. instantiation_error() says more.
struct VISTREL_EXPORT instantiation_usage {
	int32 views = 0;
	int32 threads = 0;
	status_t status = B_OK;
};

// Builds the object that the archive describes, through the Instantiate
// function registered for its class; the last "class" item is tried first.
// NULL when no class can be found or the function refuses, or when an
// archive of the tree names more than B_ARCHIVE_MAX_CLASSES classes (the
// whole call is then refused, with B_BAD_DATA in *usage).
//
// The archive is built within a budget (the default one, or the caller's),
// and one that would go beyond it is refused whole: nothing of it is left
// and NULL is returned. Its tree of nested child archives is read before
// any class code runs, each level once, so building costs what the
// archive's size does however deep it nests. A call made while another one
// builds on the same thread (an archive constructor building its parts)
// is part of that one: it counts against that one's budget, ignores its
// own, and reports nothing in *usage.
VISTREL_EXPORT BArchivable* instantiate_object(BMessage* from);
VISTREL_EXPORT BArchivable* instantiate_object(BMessage* from, const instantiation_budget& budget,
	instantiation_usage* usage = nullptr);

// A text saying why the last instantiate_object() on this thread gave NULL.
VISTREL_EXPORT const char* instantiation_error(void);

// For archive constructors, while instantiate_object() builds on this
// thread; outside one they do nothing (and everything fits).
//
// Code that builds views of its own or starts threads while it is built
// from an archive (a panel making its eyes from a count) reserves them
// first. False when they do not fit the budget: the whole instantiation is
// then refused, and the caller builds none of them.
VISTREL_EXPORT bool instantiation_reserve(int32 views, int32 threads);
// An archive constructor that finds a value it cannot take (a frame out of
// range) refuses the whole instantiation with a reason.
VISTREL_EXPORT void instantiation_refuse(const char* reason);
// The objects archived in the archive's B_ARCHIVE_CHILDREN_FIELD, built in
// order, for the archive constructor that adopts them; those that cannot be
// built are left out, and a refused instantiation builds no more of them.
// The archives come from the tree that instantiate_object() read, so no
// level is read again.
VISTREL_EXPORT std::vector<BArchivable*> instantiate_children(BMessage* archive);

// The Instantiate function registered most recently under that class name,
// or NULL.
VISTREL_EXPORT instantiation_func find_instantiation_func(const char* className);

// Loads the image that an archive's "add_on" names, so that its static
// initialisers register its classes; a negative status when it cannot.
// instantiate_object() calls it when no class of the archive is registered,
// and looks the classes up again when it succeeds. It is called without any
// lock of the registry held. NULL (the default) means no image is loaded.
typedef status_t (*add_on_loader)(const char* signature);
VISTREL_EXPORT void set_add_on_loader(add_on_loader loader);
// Called by a loader on the thread that called it, before it returns a
// failure: the words that instantiation_error() then gives after the
// signature, in place of the status's own text.
VISTREL_EXPORT void set_add_on_loader_error(const char* reason);

// Registration, normally through REGISTER_ARCHIVABLE_CLASS.
VISTREL_EXPORT void register_archivable_class(const char* className, instantiation_func func,
	const void* codeAddress);
VISTREL_EXPORT void unregister_archivable_class(const char* className, instantiation_func func);

struct VISTREL_EXPORT BArchivableRegistration {
	BArchivableRegistration(const char* className, instantiation_func func)
		: fName(className)
		, fFunc(func)
	{
		register_archivable_class(className, func, (const void*)func);
	}
	~BArchivableRegistration() { unregister_archivable_class(fName, fFunc); }
	const char* fName;
	instantiation_func fFunc;
};

#define REGISTER_ARCHIVABLE_CLASS(ClassName) \
	static BArchivableRegistration sArchivableRegistration_##ClassName(#ClassName, \
		&ClassName::Instantiate)

#endif
