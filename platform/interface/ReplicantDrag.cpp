/*
 * Turns a press on a dragger into a message posted to its window or a drag started on the display.
 * MouseDown picks the case from the window's current message; for a drag it archives the target,
 * gets a flat block from Flatten and frees it once StartDrag returns. A failure on the way ends
 * the press silently.
 */
#include "ReplicantDrag.h"

#include "Dragger.h"
#include "Message.h"
#include "View.h"
#include "Window.h"
#include "WindowData.h"
#include "DisplayBackEnd.h"
#include "DisplayScale.h"

#include <stdlib.h>

#include <new>

namespace {

// The buttons of the press being handled.
uint32
pressed_buttons(BWindow* window)
{
	// With no current message, the press counts as a primary one.
	int32 buttons = B_PRIMARY_MOUSE_BUTTON;
	BMessage* current = window->CurrentMessage();
	if (current != nullptr)
		current->FindInt32("buttons", &buttons);
	return (uint32)buttons;
}

} // namespace

void
ReplicantDrag::MouseDown(BDragger* dragger, BPoint where)
{
	BWindow* window = dragger->Window();
	BView* target = dragger->Target();
	if (window == nullptr || target == nullptr)
		return;
	uint32 buttons = pressed_buttons(window);
	// The primary button wins when both are down.
	if ((buttons & B_PRIMARY_MOUSE_BUTTON) == 0) {
		if ((buttons & B_SECONDARY_MOUSE_BUTTON) != 0) {
			BMessage trash(B_TRASH_TARGET);
			trash.AddPointer("target", target);
			window->PostMessage(&trash);
		}
		return;
	}

	DisplayBackEnd* display = DisplayBackEnd::Current();
	if (display == nullptr)
		return;
	BMessage archive;
	if (target->Archive(&archive, true) != B_OK)
		return;
	char* data = nullptr;
	size_t size = 0;
	if (Flatten(archive, &data, &size) != B_OK)
		return;
	// The two views have their own origins, so the point goes through screen coordinates to match
	// the target's bounds.
	BPoint grab = target->ConvertFromScreen(dragger->ConvertToScreen(where));
	// Nothing to undo when the drag cannot start: the target was only
	// archived, never moved.
	// The display drags in its pixels.
	int32 scale = window->Data()->scale;
	display->StartDrag(window->Data()->surface, data, size, DisplayScale::ToPixels(grab, scale),
		DisplayScale::ToPixels(target->Bounds(), scale));
	free(data);
}

// On B_OK the caller owns *data and must free() it; on failure neither output is written.
status_t
ReplicantDrag::Flatten(const BMessage& archive, char** data, size_t* size)
{
	ssize_t flatSize = archive.FlattenedSize();
	// A negative size is itself the error code; zero carries none, so it becomes B_BAD_VALUE.
	if (flatSize <= 0)
		return flatSize < 0 ? (status_t)flatSize : B_BAD_VALUE;
	char* buffer = static_cast<char*>(malloc((size_t)flatSize));
	if (buffer == nullptr)
		return B_NO_MEMORY;
	status_t status = archive.Flatten(buffer, flatSize);
	if (status != B_OK) {
		free(buffer);
		return status;
	}
	*data = buffer;
	*size = (size_t)flatSize;
	return B_OK;
}
