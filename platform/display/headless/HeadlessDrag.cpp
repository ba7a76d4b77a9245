/*
 * Keeps one process-wide drag record that Start() fills and Drop() ends, both under the record's
 * mutex; a second Start() before a drop replaces the first drag.
 */
#include "HeadlessDrag.h"

#include "DragAndDrop.h"
#include "OS.h"

#include <mutex>
#include <vector>

namespace {

struct DragState {
	std::mutex mutex;
	bool active = false;
	std::vector<char> data;
	BPoint offset;
	BPoint pressed;
	int32 drops = 0;
};

DragState&
drag()
{
	static DragState sDrag;
	return sDrag;
}

} // namespace

status_t
HeadlessDrag::Start(const void* data, size_t size, BPoint offset, BPoint pressed)
{
	if (data == nullptr || size == 0 || size > DragAndDrop::kMaxSize)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> locked(drag().mutex);
	// A new press ends whatever drag was left.
	drag().active = true;
	drag().data.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
	drag().offset = offset;
	drag().pressed = pressed;
	return B_OK;
}

bool
HeadlessDrag::IsActive()
{
	std::lock_guard<std::mutex> locked(drag().mutex);
	return drag().active;
}

bool
HeadlessDrag::WaitForStart(bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	// Polls through IsActive(), which releases the mutex after each look so that Start() can get
	// in; a time-out of 0 still looks once.
	while (!IsActive()) {
		if (system_time() >= deadline)
			return false;
		snooze(2000);
	}
	return true;
}

bool
HeadlessDrag::Drop(WindowHost* under, BPoint screenWhere)
{
	std::lock_guard<std::mutex> locked(drag().mutex);
	if (!drag().active)
		return false;
	// The drag ends here whatever follows: a release over no window or within the threshold still
	// returns true, and the swap leaves no bytes behind.
	drag().active = false;
	std::vector<char> data;
	data.swap(drag().data);
	if (under != nullptr && DragAndDrop::PastThreshold(drag().pressed, screenWhere)
		&& DragAndDrop::Deliver(under, data.data(), data.size(), screenWhere, drag().offset)
			== B_OK)
		drag().drops++;
	return true;
}

int32
HeadlessDrag::CountDrops()
{
	std::lock_guard<std::mutex> locked(drag().mutex);
	return drag().drops;
}
