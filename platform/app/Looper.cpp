#include "Looper.h"

#include "LooperData.h"
#include "Message.h"

#include <algorithm>

BLooper::BLooper(const char* name, int32 priority)
	: BHandler(name)
	, fLooperData(new Data)
{
	fLooperData->priority = priority;
	fLooper = this;
}

BLooper::~BLooper()
{
	// Threads that still wait for the lock are woken and refused; the lock's
	// destructor waits until they have all left before its memory goes.
	fLooperData->lock.Close();
	fLooperData->queue.Close();
	for (BHandler* handler : fLooperData->handlers)
		handler->fLooper = nullptr;
	fLooper = nullptr;
	delete fLooperData;
}

thread_id
BLooper::Run()
{
	if (fLooperData->thread >= 0)
		return B_ALREADY_RUNNING;
	thread_id thread = spawn_thread(&BLooper::LoopEntry, Name() != nullptr ? Name() : "looper",
		fLooperData->priority, this);
	if (thread < 0)
		return thread;
	fLooperData->thread = thread;
	status_t status = resume_thread(thread);
	return status == B_OK ? thread : status;
}

int32
BLooper::LoopEntry(void* looper)
{
	static_cast<BLooper*>(looper)->RunLoop();
	return 0;
}

bool
BLooper::RunLoop()
{
	Data* data = fLooperData;
	for (;;) {
		// The message stays queued until the lock is held, so that a
		// handler of this looper that looks into the queue (GetMouse) sees
		// every message not yet handled.
		if (!data->queue.WaitForEntry())
			break;
		if (data->lock.Lock() != B_OK)
			break;
		MessageQueue::Entry entry;
		if (!data->queue.TryPop(&entry)) {
			data->lock.Unlock();
			continue;
		}
		if (entry.message->what == kLooperQuitNow) {
			delete entry.message;
			Quit();
		} else {
			BHandler* target = entry.handler != nullptr ? entry.handler : this;
			bool known = target == this
				|| std::find(data->handlers.begin(), data->handlers.end(), target)
					!= data->handlers.end();
			data->current = entry.message;
			// A message for a handler that has left the looper meanwhile is
			// dropped rather than delivered to freed memory.
			if (known)
				DispatchMessage(entry.message, target);
			data->current = nullptr;
			delete entry.message;
		}
		if (data->afterDispatch != nullptr)
			data->afterDispatch(this);
		if (data->quitNow)
			break;
		data->lock.Unlock();
	}
	if (!data->quitNow || !data->deleteOnQuit) {
		data->lock.UnlockAll();
		return false;
	}
	delete this;
	return true;
}

void
BLooper::Quit()
{
	Data* data = fLooperData;
	thread_id self = find_thread(nullptr);
	if (data->thread < 0) {
		// Never run: nobody else can know of it yet.
		data->lock.Close();
		data->queue.Close();
		if (data->deleteOnQuit)
			delete this;
		return;
	}
	if (data->thread == self) {
		data->quitNow = true;
		data->lock.Close();
		data->queue.Close();
		return;
	}
	thread_id thread = data->thread;
	if (data->queue.Push(new BMessage(kLooperQuitNow), nullptr) != B_OK)
		return;
	// The loop needs the lock to end; the caller's holds would keep it
	// waiting forever. The looper may be gone as soon as they are given up.
	data->lock.UnlockAll();
	status_t exitValue;
	wait_for_thread(thread, &exitValue);
}

bool
BLooper::QuitRequested()
{
	return true;
}

status_t
BLooper::PostMessage(uint32 command)
{
	return fLooperData->queue.Push(new BMessage(command), nullptr);
}

status_t
BLooper::PostMessage(BMessage* message, BHandler* handler)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (handler != nullptr && handler != this && handler->Looper() != this)
		return B_MISMATCHED_VALUES;
	return fLooperData->queue.Push(new BMessage(*message), handler == this ? nullptr : handler);
}

bool
BLooper::Lock()
{
	return fLooperData->lock.Lock() == B_OK;
}

void
BLooper::Unlock()
{
	fLooperData->lock.Unlock();
}

status_t
BLooper::LockWithTimeout(bigtime_t timeout)
{
	status_t status = fLooperData->lock.Lock(timeout);
	return status == B_INTERRUPTED ? B_BAD_VALUE : status;
}

bool
BLooper::IsLocked() const
{
	return fLooperData->lock.IsHeldByCaller();
}

thread_id
BLooper::LockingThread() const
{
	return fLooperData->lock.Owner();
}

int32
BLooper::CountLocks() const
{
	return fLooperData->lock.Count();
}

thread_id
BLooper::Thread() const
{
	return fLooperData->thread;
}

BMessage*
BLooper::CurrentMessage() const
{
	return fLooperData->current;
}

void
BLooper::AddHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this)
		return;
	if (handler->fLooper != nullptr && handler->fLooper != this)
		handler->fLooper->RemoveHandler(handler);
	std::vector<BHandler*>& handlers = fLooperData->handlers;
	if (std::find(handlers.begin(), handlers.end(), handler) == handlers.end())
		handlers.push_back(handler);
	handler->fLooper = this;
}

bool
BLooper::RemoveHandler(BHandler* handler)
{
	std::vector<BHandler*>& handlers = fLooperData->handlers;
	auto it = std::find(handlers.begin(), handlers.end(), handler);
	if (it == handlers.end())
		return false;
	handlers.erase(it);
	handler->fLooper = nullptr;
	return true;
}

void
BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

void
BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message == nullptr || handler == nullptr)
		return;
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	handler->MessageReceived(message);
}
