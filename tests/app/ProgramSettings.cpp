/*
 * Writes and reads the main window's saved frame through the temporary home's settings sets, under
 * one entry name shared by both directions. The writer accepts entries of other types and sizes,
 * which the reader then rejects.
 */
#include "ProgramSettings.h"

#include "Message.h"
#include "TemporaryHome.h"

#include <string.h>

namespace {

constexpr const char* kFrameEntry = "Vistrel";

}

bool
WriteFrameEntry(const TemporaryHome& home, type_code type, const void* data, ssize_t size)
{
	BMessage settings;
	return settings.AddData(kFrameEntry, type, data, size, false) == B_OK
		&& home.WriteSet(kProgramApp, kProgramSet, settings);
}

// On failure frame is left as it was.
bool
SavedFrame(const TemporaryHome& home, BRect* frame)
{
	BMessage settings;
	const void* data = nullptr;
	ssize_t size = 0;
	if (!home.ReadSet(kProgramApp, kProgramSet, &settings)
		|| settings.FindData(kFrameEntry, B_RECT_TYPE, &data, &size) != B_OK
		|| size != (ssize_t)sizeof(*frame))
		return false;
	memcpy(frame, data, sizeof(*frame));
	return true;
}
