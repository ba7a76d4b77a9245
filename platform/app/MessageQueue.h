// The queue of a looper: messages waiting for the looper's thread, each with
// the handler it is meant for.
//
// Thread rules: any thread may push; the looper's thread pops. An internal
// mutex guards the queue. The only caller code that runs under it is the
// test given to TakeFirst() and PushCoalesced(), which may look at the
// message it is handed and nothing else: it must take no lock. After Close()
// pushes fail and a waiting Pop() returns at once. The queue owns the messages in
// it and deletes those still queued when it is destroyed.
#ifndef VISTREL_MESSAGE_QUEUE_H
#define VISTREL_MESSAGE_QUEUE_H

#include "SupportDefs.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class BHandler;
class BMessage;

class MessageQueue {
public:
	struct Entry {
		BMessage* message = nullptr;
		// NULL for the looper itself.
		BHandler* handler = nullptr;
	};

	MessageQueue() = default;
	~MessageQueue();

	// Takes ownership of the message; B_BAD_VALUE when the queue is closed
	// (the message is then deleted).
	status_t Push(BMessage* message, BHandler* handler);
	// Waits for the next entry. False once the queue is closed.
	bool Pop(Entry* entry);
	// Waits until an entry is queued, without taking it; false once the
	// queue is closed.
	bool WaitForEntry();
	// Takes the next entry if there is one.
	bool TryPop(Entry* entry);
	// Removes and returns the first queued message for which the test is
	// true, or NULL.
	BMessage* TakeFirst(const std::function<bool(const BMessage&)>& test);
	// Replaces the last queued message when the test is true for it, else
	// pushes; for events of which only the latest matters.
	status_t PushCoalesced(BMessage* message, BHandler* handler,
		const std::function<bool(const BMessage&)>& test);
	bool HasMessages() const;
	void Close();
	bool IsClosed() const;

	MessageQueue(const MessageQueue&) = delete;
	MessageQueue& operator=(const MessageQueue&) = delete;

private:
	mutable std::mutex fMutex;
	std::condition_variable fArrived;
	std::deque<Entry> fEntries;
	bool fClosed = false;
};

#endif
