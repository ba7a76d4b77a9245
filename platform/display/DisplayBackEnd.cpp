/*
 * Keeps the process's open display in one atomic pointer that owns it, and builds the input
 * messages that back ends send to windows. PostMouse and PostKey each fill a new message and give
 * it up to the window's PostEvent.
 */
#include "DisplayBackEnd.h"

#include "DisplayScale.h"
#include "Message.h"
#include "OS.h"
#include "WindowHost.h"

#include <atomic>

namespace {

std::atomic<DisplayBackEnd*> sCurrent{nullptr};

} // namespace

void
DisplayBackEnd::SetCurrent(DisplayBackEnd* display)
{
	// The pointer is swapped before the delete, so Current() already gives the new display while
	// the old one's destructor runs.
	delete sCurrent.exchange(display);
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
DisplayBackEnd::PostMouse(WindowHost* window, uint32 what, BPoint screenWhere, uint32 buttons,
	int32 clicks)
{
	BMessage* message = new BMessage(what);
	message->AddInt64("when", system_time());
	// The window's units, from the pixels of the display.
	int32 scale = window->Scale();
	// At scale 2, a window at pixel (100, 50) and a pointer at (140, 70) give "where" (20, 10) and
	// "screen_where" (70, 35).
	message->AddPoint("where",
		DisplayScale::FromPixels(screenWhere - window->Frame().LeftTop(), scale));
	message->AddPoint("screen_where", DisplayScale::FromPixels(screenWhere, scale));
	message->AddInt32("buttons", (int32)buttons);
	message->AddInt32("modifiers", 0);
	if (what != B_MOUSE_MOVED)
		message->AddInt32("clicks", clicks);
	window->PostEvent(message);
}

void
DisplayBackEnd::PostKey(WindowHost* window, const char* bytes, int32 key, uint32 modifiers,
	int32 rawChar)
{
	BMessage* message = new BMessage(B_KEY_DOWN);
	message->AddInt64("when", system_time());
	message->AddString("bytes", bytes);
	message->AddInt32("key", key);
	message->AddInt32("modifiers", (int32)modifiers);
	message->AddInt32("raw_char", rawChar);
	window->PostEvent(message);
}
