// The fields of a message: found by name through a hash index, and numbered
// in the order in which they were first added.
//
// Removing a field leaves an empty slot (a tombstone) behind instead of
// moving every later field, so that removal costs the same in a message of
// ten fields as in one of ten thousand. A Fenwick tree over the slots counts
// the live fields, which turns "the n-th field" into a walk of log(slots)
// steps; the slots are compacted once the tombstones outnumber the live
// fields, which keeps the cost of compaction constant per removal.
//
// Thread rules: none; the table belongs to one message. Const members do
// not change anything, so several threads may read one table at once.
#ifndef VISTREL_MESSAGE_FIELD_TABLE_H
#define VISTREL_MESSAGE_FIELD_TABLE_H

#include "MessageField.h"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class MessageFieldTable {
public:
	MessageFieldTable() = default;
	MessageFieldTable(const MessageFieldTable& other);
	MessageFieldTable& operator=(const MessageFieldTable& other);
	// A table moved from is left empty and usable.
	MessageFieldTable(MessageFieldTable&& other) noexcept;
	MessageFieldTable& operator=(MessageFieldTable&& other) noexcept;

	int32 CountFields() const { return fLive; }
	bool IsEmpty() const { return fLive == 0; }

	MessageField* Find(std::string_view name) const;
	// The index-th field of that type in order (B_ANY_TYPE counts every
	// field), or nullptr.
	MessageField* FieldAt(type_code type, int32 index) const;
	int32 CountFields(type_code type) const;

	// Makes a new empty field at the end. The name must not be in use.
	MessageField* Add(std::string_view name, type_code type, bool fixedSize);
	void Remove(MessageField* field);
	void MakeEmpty();
	// Room for that many fields, as a hint.
	void Reserve(int32 fields);

	// Calls visit(const MessageField&) for every field in order.
	template<typename Visitor>
	void ForEach(Visitor visit) const
	{
		for (const std::unique_ptr<MessageField>& field : fSlots) {
			if (field)
				visit(*field);
		}
	}

private:
	void Swap(MessageFieldTable& other) noexcept;
	MessageField* Insert(std::unique_ptr<MessageField> field);
	void Compact();
	void RebuildTree(size_t capacity);
	void TreeAdd(size_t slot, int32 delta);
	size_t Capacity() const { return fTree.empty() ? 0 : fTree.size() - 1; }
	// The slot of the index-th live field; index < fLive.
	size_t LiveSlot(int32 index) const;

	std::vector<std::unique_ptr<MessageField>> fSlots;
	// The keys point into the fields' own names.
	std::unordered_map<std::string_view, MessageField*> fIndex;
	// 1-based Fenwick tree over slot liveness, for Capacity() slots; empty
	// until the first field is added.
	std::vector<int32> fTree;
	int32 fLive = 0;
	int32 fTombstones = 0;
};

#endif
