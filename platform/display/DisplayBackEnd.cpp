#include "DisplayBackEnd.h"

#include "HeadlessDisplay.h"
#include "LooperData.h"
#include "Message.h"
#include "Window.h"
#include "WindowData.h"
#include "X11Display.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace {

std::atomic<DisplayBackEnd*> sCurrent{nullptr};

} // namespace

status_t
DisplayBackEnd::Open(std::string* failure)
{
	if (sCurrent.load() != nullptr)
		return B_OK;
	const char* wanted = getenv("VISTREL_DISPLAY");
	DisplayBackEnd* display = nullptr;
	if (HeadlessDisplay::IsRequested() || (wanted != nullptr && strcmp(wanted, "headless") == 0)) {
		display = HeadlessDisplay::Create();
	} else {
		status_t status = X11Display::Create(&display, failure);
		if (status != B_OK)
			return status;
	}
	if (display == nullptr) {
		*failure = "out of memory opening the display";
		return B_NO_MEMORY;
	}
	sCurrent.store(display);
	return B_OK;
}

void
DisplayBackEnd::Close()
{
	delete sCurrent.exchange(nullptr);
}

DisplayBackEnd*
DisplayBackEnd::Current()
{
	return sCurrent.load();
}

void
DisplayBackEnd::PostMouse(BWindow* window, uint32 what, BPoint screenWhere, uint32 buttons,
	int32 clicks)
{
	BMessage* message = new BMessage(what);
	message->AddInt64("when", system_time());
	message->AddPoint("where", screenWhere - window->Data()->Frame().LeftTop());
	message->AddPoint("screen_where", screenWhere);
	message->AddInt32("buttons", (int32)buttons);
	message->AddInt32("modifiers", 0);
	if (what == B_MOUSE_MOVED) {
		window->LooperData()->queue.PushCoalesced(message, nullptr,
			[](const BMessage& last) { return last.what == B_MOUSE_MOVED; });
		return;
	}
	message->AddInt32("clicks", clicks);
	window->LooperData()->queue.Push(message, nullptr);
}

void
DisplayBackEnd::PostKey(BWindow* window, const char* bytes, int32 key)
{
	BMessage* message = new BMessage(B_KEY_DOWN);
	message->AddInt64("when", system_time());
	message->AddString("bytes", bytes);
	message->AddInt32("key", key);
	message->AddInt32("modifiers", 0);
	window->LooperData()->queue.Push(message, nullptr);
}
