/*
 * Keeps the items of one field in a single byte vector. Fixed-size items are located by
 * multiplying index and item size, variable-size ones through an offset table that has to stay in
 * step with the bytes. ItemAt hands out pointers into the vector, so adding, resizing or removing
 * an item may invalidate them.
 */
#include "MessageField.h"

#include <string.h>

#include <functional>

MessageField::MessageField(std::string_view name, type_code type, bool fixedSize)
	: fName(name)
	, fType(type)
	, fFixedSize(fixedSize)
{
}

status_t
MessageField::CheckItemSize(ssize_t size) const
{
	if (size <= 0 || size > kMaxBytes)
		return B_BAD_VALUE;
	// The first item sets the size, so a field whose items have all been removed accepts a new
	// size.
	if (fFixedSize && fCount > 0 && size != fItemSize)
		return B_BAD_VALUE;
	return B_OK;
}

bool
MessageField::Holds(const void* data) const
{
	// std::less orders pointers into unrelated buffers too, which the plain < operator does not
	// guarantee.
	std::less_equal<const void*> lessEqual;
	std::less<const void*> less;
	return !fBytes.empty() && lessEqual(fBytes.data(), data)
		&& less(data, fBytes.data() + fBytes.size());
}

status_t
MessageField::AddItem(const void* data, ssize_t size)
{
	status_t status = CheckItemSize(size);
	if (status != B_OK)
		return status;
	// size is at most kMaxBytes here, so the subtraction cannot go negative; the limit also keeps
	// offsets within 32 bits.
	if (data == nullptr || fCount == INT32_MAX || DataSize() > kMaxBytes - size)
		return B_BAD_VALUE;

	if (Holds(data)) {
		// Copying an item of this field into it: the buffer may move.
		std::vector<char> copy((const char*)data, (const char*)data + size);
		// The copy lies outside fBytes, so this recurses only once.
		return AddItem(copy.data(), size);
	}

	size_t offset = fBytes.size();
	if (!fFixedSize)
		fItems.push_back(Item{(uint32)offset, (uint32)size});
	fBytes.insert(fBytes.end(), (const char*)data, (const char*)data + size);
	if (fCount == 0)
		fItemSize = size;
	fCount++;
	return B_OK;
}

status_t
MessageField::ItemAt(int32 index, const void** data, ssize_t* size) const
{
	if (index < 0 || index >= fCount)
		return B_BAD_INDEX;
	if (fFixedSize) {
		*data = fBytes.data() + (size_t)index * (size_t)fItemSize;
		*size = fItemSize;
	} else {
		*data = fBytes.data() + fItems[index].offset;
		*size = fItems[index].size;
	}
	return B_OK;
}

status_t
MessageField::ReplaceItem(int32 index, const void* data, ssize_t size)
{
	if (index < 0 || index >= fCount)
		return B_BAD_INDEX;
	if (data == nullptr || size <= 0 || size > kMaxBytes)
		return B_BAD_VALUE;
	if (fFixedSize) {
		if (size != fItemSize)
			return B_BAD_VALUE;
		// memmove, because data may overlap the target when it points into this same buffer.
		memmove(fBytes.data() + (size_t)index * (size_t)fItemSize, data, size);
		return B_OK;
	}

	if (Holds(data)) {
		std::vector<char> copy((const char*)data, (const char*)data + size);
		return ReplaceItem(index, copy.data(), size);
	}
	Item& item = fItems[index];
	if ((ssize_t)item.size == size) {
		memcpy(fBytes.data() + item.offset, data, size);
		return B_OK;
	}
	if (DataSize() - (ssize_t)item.size > kMaxBytes - size)
		return B_BAD_VALUE;
	// Sizes 3, 5, 2 lie at offsets 0, 3, 8; replacing the middle item with 7 bytes gives delta 2
	// and moves the last offset to 10.
	ssize_t delta = size - (ssize_t)item.size;
	auto at = fBytes.begin() + item.offset;
	at = fBytes.erase(at, at + item.size);
	fBytes.insert(at, (const char*)data, (const char*)data + size);
	item.size = (uint32)size;
	for (int32 i = index + 1; i < fCount; i++)
		fItems[i].offset = (uint32)((ssize_t)fItems[i].offset + delta);
	return B_OK;
}

status_t
MessageField::RemoveItem(int32 index)
{
	if (index < 0 || index >= fCount)
		return B_BAD_INDEX;
	if (fFixedSize) {
		auto at = fBytes.begin() + (size_t)index * (size_t)fItemSize;
		fBytes.erase(at, at + fItemSize);
	} else {
		// Taken by value because the entry is erased before its size is used to shift the later
		// offsets.
		Item item = fItems[index];
		auto at = fBytes.begin() + item.offset;
		fBytes.erase(at, at + item.size);
		fItems.erase(fItems.begin() + index);
		for (int32 i = index; i < fCount - 1; i++)
			fItems[i].offset -= item.size;
	}
	fCount--;
	return B_OK;
}

void
MessageField::Reserve(int32 items, ssize_t itemSize)
{
	// The hint comes from the caller and may be absurd; it only ever saves
	// reallocations, so a modest cap costs nothing.
	const ssize_t kMaxHint = 1 << 20;
	if (items <= 1 || itemSize <= 0)
		return;
	ssize_t bytes = (ssize_t)items * itemSize;
	fBytes.reserve((size_t)(bytes < kMaxHint ? bytes : kMaxHint));
	if (!fFixedSize)
		fItems.reserve((size_t)(items < kMaxHint / 8 ? items : kMaxHint / 8));
}
