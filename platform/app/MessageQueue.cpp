/*
 * Passes messages from pushing threads to the popping one through a deque guarded by one mutex,
 * with a condition variable for the waiters. A push wakes one waiter, closing wakes them all.
 * Whoever takes a message out owns it; refused and replaced ones are deleted here. Closing leaves
 * queued entries in place for TakeFirst() or the destructor.
 */
#include "MessageQueue.h"

#include "Message.h"

MessageQueue::~MessageQueue()
{
	for (Entry& entry : fEntries)
		delete entry.message;
}

status_t
MessageQueue::Push(BMessage* message, BHandler* handler)
{
	{
		std::lock_guard<std::mutex> locked(fMutex);
		if (!fClosed) {
			fEntries.push_back(Entry{message, handler});
			fArrived.notify_one();
			return B_OK;
		}
	}
	// Reached only when the queue is closed; the mutex is already released, so the message's
	// destructor runs outside it.
	delete message;
	return B_BAD_VALUE;
}

bool
MessageQueue::Pop(Entry* entry)
{
	std::unique_lock<std::mutex> locked(fMutex);
	fArrived.wait(locked, [this] { return fClosed || !fEntries.empty(); });
	// Closing wins over waiting entries: with three still queued, this returns false and leaves
	// them there.
	if (fClosed)
		return false;
	*entry = fEntries.front();
	fEntries.pop_front();
	return true;
}

bool
MessageQueue::WaitForEntry()
{
	std::unique_lock<std::mutex> locked(fMutex);
	fArrived.wait(locked, [this] { return fClosed || !fEntries.empty(); });
	return !fClosed;
}

bool
MessageQueue::TryPop(Entry* entry)
{
	std::lock_guard<std::mutex> locked(fMutex);
	if (fClosed || fEntries.empty())
		return false;
	*entry = fEntries.front();
	fEntries.pop_front();
	return true;
}

BMessage*
MessageQueue::TakeFirst(const std::function<bool(const BMessage&)>& test)
{
	std::lock_guard<std::mutex> locked(fMutex);
	for (auto it = fEntries.begin(); it != fEntries.end(); ++it) {
		// The test runs under the non-recursive mutex, so it must not call back into this queue.
		if (test(*it->message)) {
			BMessage* message = it->message;
			fEntries.erase(it);
			return message;
		}
	}
	return nullptr;
}

status_t
MessageQueue::PushCoalesced(BMessage* message, BHandler* handler,
	const std::function<bool(const BMessage&)>& test)
{
	BMessage* replaced = nullptr;
	{
		std::lock_guard<std::mutex> locked(fMutex);
		if (fClosed) {
			replaced = message;
		} else if (!fEntries.empty() && fEntries.back().handler == handler
			&& test(*fEntries.back().message)) {
			// No notify is needed, as the number of entries stays the same.
			replaced = fEntries.back().message;
			fEntries.back().message = message;
		} else {
			fEntries.push_back(Entry{message, handler});
			fArrived.notify_one();
		}
	}
	bool refused = replaced == message;
	delete replaced;
	return refused ? B_BAD_VALUE : B_OK;
}

bool
MessageQueue::HasMessages() const
{
	std::lock_guard<std::mutex> locked(fMutex);
	return !fEntries.empty();
}

void
MessageQueue::Close()
{
	std::lock_guard<std::mutex> locked(fMutex);
	fClosed = true;
	fArrived.notify_all();
}

bool
MessageQueue::IsClosed() const
{
	std::lock_guard<std::mutex> locked(fMutex);
	return fClosed;
}
