/*
 * Copies the fields of a BMessage into SetEntry values, puts them back, and writes them as
 * tab-separated lines. ReadAll takes a copy that no longer depends on the message, and WriteTo
 * replaces one field with an entry's items. The fixed-size flag travels with the type all the way,
 * as the ":var" suffix in text, so that a field is made again as it was.
 */
#include "SetEntry.h"

#include "EntryValue.h"
#include "EscapedText.h"

#include <Message.h>

static const char kVariableSize[] = ":var";
static const size_t kVariableSizeLength = sizeof(kVariableSize) - 1;

std::vector<SetEntry>
SetEntry::ReadAll(const BMessage& message)
{
	std::vector<SetEntry> entries;
	char* name = nullptr;
	type_code type = 0;
	int32 count = 0;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		SetEntry entry;
		entry.name = name;
		entry.type = type;
		bool fixedSize = true;
		// If this lookup fails, the entry keeps its default of a fixed size.
		if (message.GetInfo(name, &type, &fixedSize) == B_OK)
			entry.fixedSize = fixedSize;
		for (int32 item = 0; item < count; item++) {
			const void* data = nullptr;
			ssize_t size = 0;
			if (message.FindData(name, type, item, &data, &size) != B_OK)
				break;
			const uint8* bytes = static_cast<const uint8*>(data);
			// FindData points into the message's own storage, so the bytes are copied.
			entry.items.emplace_back(bytes, bytes + size);
		}
		entries.push_back(std::move(entry));
	}
	return entries;
}

status_t
SetEntry::WriteTo(BMessage* message) const
{
	// AddData appends to a field that exists and refuses another type, so the old field must go
	// first. An entry without items is thereby just removed.
	message->RemoveName(name.c_str());
	for (const std::vector<uint8>& item : items) {
		status_t status = message->AddData(name.c_str(), type, item.data(), item.size(), fixedSize,
			items.size());
		if (status != B_OK) {
			// Items added before the failure would otherwise remain as a shortened entry.
			message->RemoveName(name.c_str());
			return status;
		}
	}
	return B_OK;
}

std::string
SetEntry::TypeColumn() const
{
	return EntryValue::FormatType(type) + (fixedSize ? "" : kVariableSize);
}

bool
SetEntry::ParseTypeColumn(const std::string& text, type_code* type, bool* fixedSize)
{
	std::string code = text;
	*fixedSize = true;
	// "LONG:var" gives LONG and a variable size. The length must exceed the suffix, so ":var"
	// alone is read as a four-character type code.
	if (code.size() > kVariableSizeLength
		&& code.compare(code.size() - kVariableSizeLength, kVariableSizeLength, kVariableSize)
			== 0) {
		code.erase(code.size() - kVariableSizeLength);
		*fixedSize = false;
	}
	return EntryValue::ParseType(code, type);
}

std::vector<std::string>
SetEntry::Lines(bool withSize) const
{
	std::vector<std::string> lines;
	// Tabs inside the name are escaped, so a real tab only ever separates columns.
	std::string start = EscapedText::Escape(name) + "\t" + TypeColumn() + "\t";
	for (const std::vector<uint8>& item : items) {
		std::string line = start;
		if (withSize)
			line += std::to_string(item.size()) + "\t";
		line += EntryValue::Format(type, item.data(), item.size());
		lines.push_back(std::move(line));
	}
	return lines;
}
