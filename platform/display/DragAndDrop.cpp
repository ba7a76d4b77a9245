/*
 * Tells a drag from a click and turns dropped bytes into a message posted to the window, refusing
 * unwilling windows before it parses anything.
 */
#include "DragAndDrop.h"

#include "DisplayScale.h"
#include "Message.h"
#include "WindowHost.h"

#include <math.h>

bool
DragAndDrop::PastThreshold(BPoint pressed, BPoint now)
{
	// Each axis counts alone: a move of (3, 3) is still a click, (4, 0) a drag.
	return fabsf(now.x - pressed.x) >= kThreshold || fabsf(now.y - pressed.y) >= kThreshold;
}

status_t
DragAndDrop::Deliver(WindowHost* window, const void* data, size_t size, BPoint screenWhere,
	BPoint offset)
{
	if (window == nullptr || !window->AcceptsDrops())
		return B_NOT_ALLOWED;
	if (data == nullptr || size == 0 || size > kMaxSize)
		return B_BAD_DATA;
	BMessage message;
	if (message.Unflatten(static_cast<const char*>(data), (ssize_t)size) != B_OK)
		return B_BAD_DATA;
	// In the window's units, from the pixels of the display.
	int32 scale = window->Scale();
	message.SetDropped(DisplayScale::FromPixels(screenWhere, scale),
		DisplayScale::FromPixels(offset, scale));
	// Posting copies the message, so the local one may end here.
	return window->PostMessage(&message);
}
