// Feeds arbitrary bytes to BMessage::Unflatten, twice: as they come, and
// with the size word and checksum made right, so that the field parser sees
// the bytes as well. Whatever Unflatten accepts must flatten back to the
// same bytes and answer every question about its fields; whatever it refuses
// must leave the message empty.
#include "Message.h"
#include "MessageFormat.h"
#include "Point.h"
#include "Rect.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

void
Check(bool condition)
{
	if (!condition)
		__builtin_trap();
}

std::vector<char>
Flat(const BMessage& message)
{
	ssize_t size = message.FlattenedSize();
	Check(size >= (ssize_t)MessageFormat::kHeaderSize);
	std::vector<char> flat((size_t)size);
	Check(message.Flatten(flat.data(), size) == B_OK);
	return flat;
}

// Asks the message everything about every field; nothing may fail that the
// listing promised.
void
Explore(const BMessage& message)
{
	int32 fields = message.CountNames(B_ANY_TYPE);
	for (int32 i = 0; i < fields; i++) {
		char* name;
		type_code type;
		int32 count;
		Check(message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK);
		Check(count > 0);
		type_code byName;
		int32 countByName;
		Check(message.GetInfo(name, &byName, &countByName) == B_OK);
		Check(byName == type && countByName == count);

		// The field is found again among those of its type.
		bool seen = false;
		char* typedName;
		for (int32 j = 0; message.GetInfo(type, j, &typedName, nullptr) == B_OK; j++)
			seen = seen || typedName == name;
		Check(seen);

		for (int32 item = 0; item < count; item++) {
			const void* data;
			ssize_t size;
			Check(message.FindData(name, B_ANY_TYPE, item, &data, &size) == B_OK);
			Check(size > 0);
			volatile char touch = ((const char*)data)[size - 1];
			(void)touch;
			const char* text;
			int32 value;
			BRect rect;
			BMessage nested;
			message.FindString(name, item, &text);
			message.FindInt32(name, item, &value);
			message.FindRect(name, item, &rect);
			if (type == B_MESSAGE_TYPE && nested.Unflatten((const char*)data, size) != B_OK)
				Check(nested.IsEmpty());
		}
		const void* data;
		ssize_t size;
		Check(message.FindData(name, B_ANY_TYPE, count, &data, &size) == B_BAD_INDEX);
	}
	char* name;
	Check(message.GetInfo(B_ANY_TYPE, fields, &name, nullptr) == B_BAD_INDEX);
}

void
TryOne(const char* data, size_t size)
{
	BMessage message(1);
	message.AddInt32("stale", 1);
	status_t status = message.Unflatten(data, (ssize_t)size);
	if (status != B_OK) {
		Check(status < 0);
		Check(message.IsEmpty() && message.what == 0);
		return;
	}

	std::vector<char> flat = Flat(message);
	Check(flat.size() <= size && memcmp(flat.data(), data, flat.size()) == 0);
	Explore(message);

	BMessage again;
	Check(again.Unflatten(flat.data(), (ssize_t)flat.size()) == B_OK);
	Check(Flat(again) == flat);
	BMessage copy(message);
	Check(Flat(copy) == flat);

	// Take every other field away and put it back at the end: the message
	// must stay readable and keep the same size.
	// Each move shifts the fields after it down by one, so the next field to
	// move is always one place further on.
	int32 fields = message.CountNames(B_ANY_TYPE);
	for (int32 i = 0; i < (fields + 1) / 2; i++) {
		char* name;
		type_code type;
		Check(copy.GetInfo(B_ANY_TYPE, i, &name, &type) == B_OK);
		std::vector<char> first;
		const void* item;
		ssize_t itemSize;
		Check(copy.FindData(name, type, 0, &item, &itemSize) == B_OK);
		first.assign((const char*)item, (const char*)item + itemSize);
		std::string kept = name;
		Check(copy.RemoveName(kept.c_str()) == B_OK);
		Check(copy.AddData(kept.c_str(), type, first.data(), itemSize) == B_OK);
	}
	std::vector<char> reordered = Flat(copy);
	BMessage back;
	Check(back.Unflatten(reordered.data(), (ssize_t)reordered.size()) == B_OK);
	Check(back.CountNames(B_ANY_TYPE) == fields);
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	TryOne((const char*)data, size);

	if (size < MessageFormat::kHeaderSize)
		return 0;
	std::vector<char> sealed((const char*)data, (const char*)data + size);
	uint32 checksum = MessageFormat::Checksum(sealed.data() + MessageFormat::kChecksummedOffset,
		size - MessageFormat::kChecksummedOffset);
	for (int i = 0; i < 4; i++) {
		sealed[8 + i] = (char)((uint32)size >> (8 * i));
		sealed[MessageFormat::kChecksumOffset + i] = (char)(checksum >> (8 * i));
	}
	TryOne(sealed.data(), sealed.size());
	return 0;
}
