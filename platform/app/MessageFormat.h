// The flattened form of a message, whose layout is described at
// BMessage::Flatten() in Message.h.
//
// Thread rules: none; the functions keep no state.
#ifndef VISTREL_MESSAGE_FORMAT_H
#define VISTREL_MESSAGE_FORMAT_H

#include "SupportDefs.h"

#include <string_view>
#include <vector>

class MessageFieldTable;

class MessageFormat {
public:
	static constexpr uint32 kMagic = 0x47534D56; // "VMSG" as a little-endian word
	static constexpr uint32 kVersion = 1;
	static constexpr size_t kHeaderSize = 24;
	// Where the checksum word lies and where the checksummed bytes begin.
	static constexpr size_t kChecksumOffset = 12;
	static constexpr size_t kChecksummedOffset = 16;
	// The largest flattened message: the set file keeps its size in a
	// signed 32-bit word.
	static constexpr size_t kMaxSize = 0x7fffffff;

	// The size of the flattened form, or B_BAD_VALUE when it would be
	// larger than kMaxSize.
	static ssize_t FlattenedSize(const MessageFieldTable& fields);
	// B_BAD_VALUE when the buffer is too small or the message too large.
	static status_t Flatten(uint32 what, const MessageFieldTable& fields, char* buffer,
		ssize_t size);
	// Reads a whole flattened message into an empty table. B_BAD_DATA for
	// anything that is not one; the table may then hold part of it.
	static status_t Unflatten(const char* buffer, ssize_t size, uint32* what,
		MessageFieldTable* fields);

	// Where one item lies in a buffer.
	struct ItemSpan {
		const char* data;
		size_t size;
	};
	// Unflatten for a message nested in one already read, so that a reader
	// of nested messages takes each level once: the checksum is checked
	// only when checkChecksum says so (bytes inside a message whose
	// checksum held need no second check), and the items of the message
	// field named setAside are not copied into the table but listed in
	// *setAsideItems, pointing into the buffer.
	static status_t Unflatten(const char* buffer, ssize_t size, uint32* what,
		MessageFieldTable* fields, bool checkChecksum, std::string_view setAside,
		std::vector<ItemSpan>* setAsideItems);

	// The CRC-32 that the header carries.
	static uint32 Checksum(const void* data, size_t size);
};

#endif
