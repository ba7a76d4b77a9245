// Archives of eye panels as vistrel's panel writes them, and the flat form
// of messages, for the replicant tests.
#ifndef VISTREL_TESTS_PANEL_ARCHIVE_H
#define VISTREL_TESTS_PANEL_ARCHIVE_H

#include "Message.h"
#include "Rect.h"

#include <vector>

inline constexpr const char* kVistrelSignature = "application/x-vnd.quarnel-Vistrel";
// The panel of vistrel's main window.
inline constexpr BRect kPanelFrame(0, 0, 205, 106);

// A panel of eyeCount eyes in the frame, from the image of the signature.
BMessage panel_archive(int32 eyeCount, BRect frame = kPanelFrame,
	const char* signature = kVistrelSignature);
// The flat form of a two-eye panel whose "class" field names count other
// classes before its own, as a hostile archive may (6 MB for a million).
std::vector<char> panel_naming_classes(int32 count);
// The message's flattened bytes (empty when it cannot be flattened).
std::vector<char> flat_form(const BMessage& message);

#endif
