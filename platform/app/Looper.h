// A looper: a thread of its own that takes messages from a queue and hands
// them to handlers, under the looper's lock.
//
// Thread rules: the lock is recursive and owned by one thread at a time. The
// looper's thread holds it while it dispatches any message. Other threads
// take it (Lock, LockWithTimeout) to call into the looper or its handlers.
// PostMessage may be called from any thread without the lock. A looper that
// is quitting refuses new lockers: Lock() then returns false instead of
// blocking forever.
#ifndef VISTREL_LOOPER_H
#define VISTREL_LOOPER_H

#include "Handler.h"
#include "OS.h"

class BMessage;

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY);
	virtual ~BLooper();

	// Starts the looper's thread and returns its id.
	virtual thread_id Run();
	// Ends the loop. Called by the looper's own thread with the lock held,
	// it deletes the looper and does not return; from another thread it asks
	// the loop to end and waits for it.
	virtual void Quit();
	virtual bool QuitRequested();

	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message, BHandler* handler = nullptr);

	bool Lock();
	void Unlock();
	// B_OK, B_TIMED_OUT, or B_BAD_VALUE when the looper is going away.
	status_t LockWithTimeout(bigtime_t timeout);
	// True when the calling thread holds the lock.
	bool IsLocked() const;
	thread_id LockingThread() const;
	int32 CountLocks() const;

	thread_id Thread() const;
	BMessage* CurrentMessage() const;

	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);

	void MessageReceived(BMessage* message) override;
	virtual void DispatchMessage(BMessage* message, BHandler* handler);

protected:
	struct Data;
	Data* fLooperData;
};

#endif
