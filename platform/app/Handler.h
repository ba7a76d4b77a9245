// A handler: an object that receives messages in a looper.
#ifndef VISTREL_HANDLER_H
#define VISTREL_HANDLER_H

#include "Archivable.h"

// Gives an archivable object a name and a link to a looper, with a virtual MessageReceived() for
// subclasses to override.
class BLooper;
class BMessage;

class VISTREL_EXPORT BHandler : public BArchivable {
public:
	explicit BHandler(const char* name = nullptr);
	explicit BHandler(BMessage* archive);
	virtual ~BHandler();

	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const;
	const char* Name() const;
	void SetName(const char* name);

	status_t Archive(BMessage* into, bool deep = true) const override;

private:
	friend class BLooper;
	char* fName = nullptr;
	// Starts null and has no public setter: outside this class, only the friend BLooper can change
	// it.
	BLooper* fLooper = nullptr;
};

#endif
