// A looper: a thread of its own that takes messages from a queue and hands
// them to handlers, under the looper's lock.
//
// Thread rules: the lock is recursive and owned by one thread at a time. The
// looper's thread holds it while it dispatches any message. Other threads
// take it (Lock, LockWithTimeout) to call into the looper or its handlers.
// PostMessage may be called from any thread without the lock. A looper that
// is quitting refuses new lockers: Lock() then returns false instead of
// blocking forever, and threads already waiting are woken and refused; a
// waiting thread that is killed (kill_thread) stops waiting and is refused
// too. The looper object stays valid until every thread that entered Lock()
// has left it. A looper deletes itself when its loop ends; never delete a
// running looper from another thread, call Quit().
//
// Every thread of the process, and the lock order from outermost to
// innermost that these rules keep: docs/ARCHITECTURE.md.
#ifndef VISTREL_LOOPER_H
#define VISTREL_LOOPER_H

#include "Handler.h"
#include "OS.h"

class BMessage;

class VISTREL_EXPORT BLooper : public BHandler {
public:
	explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY);
	virtual ~BLooper();

	// Starts the looper's thread and returns its id.
	virtual thread_id Run();
	// Ends the loop. Called by the looper's own thread with the lock held,
	// it closes the lock and the queue at once and returns; the loop deletes
	// the looper as soon as the message being handled is done, so the caller
	// must not touch the looper after its handler returns. From another
	// thread it asks the loop to end and waits for the thread to finish
	// (giving up the caller's holds of the lock first).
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

	// Platform-internal.
	struct Data;
	Data* LooperData() const { return fLooperData; }

protected:
	// Runs the loop on the calling thread until the looper quits; returns
	// true when the loop deleted the looper.
	bool RunLoop();

	Data* fLooperData;

private:
	static int32 LoopEntry(void* looper);
};

#endif
