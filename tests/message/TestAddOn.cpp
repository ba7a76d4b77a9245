// An image for the archiving tests: its static initialiser registers
// AddOnArchivable, and unloading the image unregisters it.
#include "Archivable.h"
#include "Message.h"

class AddOnArchivable : public BArchivable {
public:
	explicit AddOnArchivable(BMessage* from)
		: BArchivable(from)
	{
	}

	static BArchivable* Instantiate(BMessage* from)
	{
		if (!validate_instantiation(from, "AddOnArchivable"))
			return nullptr;
		return new AddOnArchivable(from);
	}
};

REGISTER_ARCHIVABLE_CLASS(AddOnArchivable);
