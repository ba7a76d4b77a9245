// Archiving: objects that write themselves into a message and are built
// again from one.
//
// An archive names its class in the string field "class" (one item per class
// that wrote into it; validate_instantiation() accepts an archive when any of
// them names the class asked for) and may name the image that holds the
// code in the string field "add_on" (an application signature).
//
// Classes make themselves known to instantiate_object() with
// REGISTER_ARCHIVABLE_CLASS(ClassName) in one source file of the image that
// holds their code; the class needs a static
// BArchivable* Instantiate(BMessage*). The registry is per image: unloading
// an image removes its classes.
#ifndef VISTREL_ARCHIVABLE_H
#define VISTREL_ARCHIVABLE_H

#include "SupportDefs.h"

class BMessage;

class BArchivable {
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
bool validate_instantiation(BMessage* from, const char* className);

// Builds the object that the archive describes, through the Instantiate
// function registered for its class; the last "class" item is tried first.
// NULL when no class can be found or the function refuses.
BArchivable* instantiate_object(BMessage* from);

// A text saying why the last instantiate_object() on this thread gave NULL.
const char* instantiation_error(void);

// The Instantiate function registered most recently under that class name,
// or NULL.
instantiation_func find_instantiation_func(const char* className);

// Loads the image that an archive's "add_on" names, so that its static
// initialisers register its classes; a negative status when it cannot.
// instantiate_object() calls it when no class of the archive is registered,
// and looks the classes up again when it succeeds. It is called without any
// lock of the registry held. NULL (the default) means no image is loaded.
typedef status_t (*add_on_loader)(const char* signature);
void set_add_on_loader(add_on_loader loader);
// Called by a loader on the thread that called it, before it returns a
// failure: the words that instantiation_error() then gives after the
// signature, in place of the status's own text.
void set_add_on_loader_error(const char* reason);

// Registration, normally through REGISTER_ARCHIVABLE_CLASS.
void register_archivable_class(const char* className, instantiation_func func,
	const void* codeAddress);
void unregister_archivable_class(const char* className, instantiation_func func);

struct BArchivableRegistration {
	BArchivableRegistration(const char* className, instantiation_func func)
		: fName(className), fFunc(func)
	{
		register_archivable_class(className, func, (const void*)func);
	}
	~BArchivableRegistration() { unregister_archivable_class(fName, fFunc); }
	const char* fName;
	instantiation_func fFunc;
};

#define REGISTER_ARCHIVABLE_CLASS(ClassName) \
	static BArchivableRegistration sArchivableRegistration_##ClassName( \
		#ClassName, &ClassName::Instantiate)

#endif
