// One named field of a message: a type code and one or more items.
//
// The items of a fixed-size field all have the same size and lie back to back
// in one buffer, so an item whose size is a multiple of its natural alignment
// (an int32, a double, a BRect) is naturally aligned. The items of a
// variable-size field lie back to back as well, each located by its own
// offset and size. Every item holds at least one byte.
//
// Thread rules: none; the field belongs to one message.
#ifndef VISTREL_MESSAGE_FIELD_H
#define VISTREL_MESSAGE_FIELD_H

#include "SupportDefs.h"

#include <string>
#include <string_view>
#include <vector>

class MessageField {
public:
	// The largest item and the largest field, in bytes; the flattened form
	// keeps sizes in 32 bits.
	static constexpr ssize_t kMaxBytes = 0x7fffffff;

	MessageField(std::string_view name, type_code type, bool fixedSize);

	const std::string& Name() const { return fName; }
	type_code Type() const { return fType; }
	bool IsFixedSize() const { return fFixedSize; }
	int32 CountItems() const { return fCount; }
	// The size of every item of a fixed-size field; 0 while it has none.
	ssize_t FixedItemSize() const { return fItemSize; }
	// The bytes of all items together.
	ssize_t DataSize() const { return (ssize_t)fBytes.size(); }

	// Adds an item at the end. B_BAD_VALUE for an empty item, one that
	// would make the field too large, or one whose size differs from the
	// others of a fixed-size field.
	status_t AddItem(const void* data, ssize_t size);
	// B_BAD_INDEX when there is no such item.
	status_t ItemAt(int32 index, const void** data, ssize_t* size) const;
	status_t ReplaceItem(int32 index, const void* data, ssize_t size);
	status_t RemoveItem(int32 index);
	// Room for that many items of that size, as a hint; never fails.
	void Reserve(int32 items, ssize_t itemSize);

	// The place of the field in its table's order, kept by the table.
	int32 Slot() const { return fSlot; }
	void SetSlot(int32 slot) { fSlot = slot; }

private:
	struct Item {
		uint32 offset;
		uint32 size;
	};

	status_t CheckItemSize(ssize_t size) const;
	// Whether the pointer lies inside this field's own bytes.
	bool Holds(const void* data) const;

	std::string fName;
	type_code fType;
	bool fFixedSize;
	int32 fCount = 0;
	int32 fSlot = -1;
	ssize_t fItemSize = 0;
	std::vector<char> fBytes;
	// Only for variable-size fields.
	std::vector<Item> fItems;
};

#endif
