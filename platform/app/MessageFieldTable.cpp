/*
 * Keeps fields in slots that own them, beside a name index and a tree of live counts. Insert and
 * Remove update all three, so the number of slots equals fLive plus fTombstones and never exceeds
 * Capacity(). Compacting or swapping moves only the owning pointers, so index keys and field
 * pointers stay valid until the field is destroyed.
 */
#include "MessageFieldTable.h"

#include <utility>

MessageFieldTable::MessageFieldTable(const MessageFieldTable& other)
{
	*this = other;
}

MessageFieldTable&
MessageFieldTable::operator=(const MessageFieldTable& other)
{
	if (this == &other)
		return *this;
	MakeEmpty();
	Reserve(other.fLive);
	// Insert gives each copy a fresh slot number and an index key in its own name, so tombstones
	// are not carried over.
	other.ForEach([this](const MessageField& field) {
		Insert(std::make_unique<MessageField>(field));
	});
	return *this;
}

MessageFieldTable::MessageFieldTable(MessageFieldTable&& other) noexcept
{
	Swap(other);
}

MessageFieldTable&
MessageFieldTable::operator=(MessageFieldTable&& other) noexcept
{
	if (this != &other) {
		MessageFieldTable emptied;
		Swap(emptied);
		Swap(other);
	}
	return *this;
}

void
MessageFieldTable::Swap(MessageFieldTable& other) noexcept
{
	// The index keys point into the fields, which stay where they are.
	fSlots.swap(other.fSlots);
	fIndex.swap(other.fIndex);
	fTree.swap(other.fTree);
	std::swap(fLive, other.fLive);
	std::swap(fTombstones, other.fTombstones);
}

MessageField*
MessageFieldTable::Find(std::string_view name) const
{
	auto found = fIndex.find(name);
	return found == fIndex.end() ? nullptr : found->second;
}

MessageField*
MessageFieldTable::FieldAt(type_code type, int32 index) const
{
	if (index < 0 || index >= fLive)
		return nullptr;
	if (type == B_ANY_TYPE)
		return fSlots[LiveSlot(index)].get();
	for (const std::unique_ptr<MessageField>& field : fSlots) {
		if (field && field->Type() == type && index-- == 0)
			return field.get();
	}
	return nullptr;
}

int32
MessageFieldTable::CountFields(type_code type) const
{
	if (type == B_ANY_TYPE)
		return fLive;
	int32 count = 0;
	ForEach([&count, type](const MessageField& field) {
		if (field.Type() == type)
			count++;
	});
	return count;
}

MessageField*
MessageFieldTable::Add(std::string_view name, type_code type, bool fixedSize)
{
	return Insert(std::make_unique<MessageField>(name, type, fixedSize));
}

MessageField*
MessageFieldTable::Insert(std::unique_ptr<MessageField> field)
{
	size_t capacity = Capacity();
	// Grow before the push: RebuildTree counts the slots already there, and TreeAdd below counts
	// the new one.
	if (fSlots.size() == capacity)
		RebuildTree(capacity < 16 ? 16 : capacity * 2);

	MessageField* added = field.get();
	added->SetSlot((int32)fSlots.size());
	fSlots.push_back(std::move(field));
	fIndex.emplace(added->Name(), added);
	TreeAdd((size_t)added->Slot(), 1);
	fLive++;
	return added;
}

void
MessageFieldTable::Remove(MessageField* field)
{
	size_t slot = (size_t)field->Slot();
	// The index key views the field's name, so it has to go before reset() destroys the field.
	fIndex.erase(field->Name());
	TreeAdd(slot, -1);
	fSlots[slot].reset();
	fLive--;
	fTombstones++;
	// With 100 fields, the 51st removal leaves 49 live and compacts; up to 32 tombstones are left
	// alone.
	if (fTombstones > 32 && fTombstones > fLive)
		Compact();
}

void
MessageFieldTable::MakeEmpty()
{
	fIndex.clear();
	fSlots.clear();
	fTree.clear();
	fLive = 0;
	fTombstones = 0;
}

void
MessageFieldTable::Reserve(int32 fields)
{
	if (fields <= 0)
		return;
	fSlots.reserve((size_t)fields);
	fIndex.reserve((size_t)fields);
}

void
MessageFieldTable::Compact()
{
	size_t to = 0;
	for (size_t from = 0; from < fSlots.size(); from++) {
		if (!fSlots[from])
			continue;
		fSlots[from]->SetSlot((int32)to);
		// to never passes from, so a field moves only into a slot already vacated.
		if (to != from)
			fSlots[to] = std::move(fSlots[from]);
		to++;
	}
	fSlots.resize(to);
	fTombstones = 0;
	RebuildTree(Capacity());
}

void
MessageFieldTable::RebuildTree(size_t capacity)
{
	// Linear construction: each node passes its sum on to its parent.
	fTree.assign(capacity + 1, 0);
	for (size_t i = 0; i < fSlots.size(); i++)
		fTree[i + 1] = fSlots[i] ? 1 : 0;
	for (size_t i = 1; i <= capacity; i++) {
		// The masked term is the lowest set bit of i, which is how many slots node i sums: node 6
		// covers slots 4 and 5, and its parent is 8.
		size_t parent = i + (i & (~i + 1));
		if (parent <= capacity)
			fTree[parent] += fTree[i];
	}
}

void
MessageFieldTable::TreeAdd(size_t slot, int32 delta)
{
	for (size_t i = slot + 1; i < fTree.size(); i += i & (~i + 1))
		fTree[i] += delta;
}

size_t
MessageFieldTable::LiveSlot(int32 index) const
{
	size_t capacity = Capacity();
	size_t step = 1;
	while (step * 2 <= capacity)
		step *= 2;
	size_t position = 0;
	int32 remaining = index + 1;
	for (; step > 0; step /= 2) {
		// The strict comparison stops just before the wanted field. With slots 0, 2 and 3 live,
		// index 1 starts with remaining 2, steps over node 2 (sum 1) and ends at position 2.
		if (position + step <= capacity && fTree[position + step] < remaining) {
			position += step;
			remaining -= fTree[position];
		}
	}
	// position is the last 1-based slot with fewer live fields than asked,
	// so the 0-based slot of the field itself is position.
	return position;
}
