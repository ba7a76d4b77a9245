/*
 * Keeps named, typed lists of items in memory and turns them into a flat run of bytes and back.
 * The typed Add calls reduce their value to raw bytes and end in AddData(), and the typed Find
 * calls end in FindData(), so the checks on names and types sit in those two. A nested message is
 * an item too: AddMessage() flattens it into bytes, and FindMessage() reads those bytes into the
 * caller's message. Failures come back as status codes, and running out of memory while items are
 * added, replaced or read is caught and becomes B_NO_MEMORY. The code takes no lock, so threads
 * that share a message must agree among themselves who uses it.
 */
#include "Message.h"

#include "MessageFieldTable.h"
#include "MessageFormat.h"
#include "Point.h"
#include "Rect.h"

#include <stdio.h>
#include <string.h>

#include <new>
#include <vector>

// AddRect() and AddPoint() store the struct's bytes as they lie in memory, and PrintItem() reads
// them back as plain floats (4 * 4 = 16 and 2 * 4 = 8 bytes). A change of either layout has to
// stop the build here.
static_assert(sizeof(BRect) == 16, "a BRect item is four floats");
static_assert(sizeof(BPoint) == 8, "a BPoint item is two floats");

// The two points mean something only while wasDropped is set: reading new contents clears the flag
// and leaves the points as they were.
struct VISTREL_HIDDEN BMessage::Data {
	MessageFieldTable fields;
	bool wasDropped = false;
	BPoint dropPoint;
	BPoint dropOffset;
};

namespace {

// Nested messages are printed this deep and no deeper.
constexpr int kMaxPrintDepth = 8;

// Copies one item of fixed size out of the message; on any failure *value is left as it was. The
// type must match exactly, so an int16 item is not widened for a caller that asks for an int32.
template<typename T>
status_t
FindValue(const BMessage* message, const char* name, type_code type, int32 index, T* value)
{
	// Checked before the look-up, because FindBool() passes its caller's null on to here and
	// relies on getting B_BAD_VALUE.
	if (value == nullptr)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = message->FindData(name, type, index, &data, &size);
	if (status != B_OK)
		return status;
	// A message read from outside may hold an item of another size.
	if (size != (ssize_t)sizeof(T))
		return B_BAD_DATA;
	// Copied byte by byte rather than read through a cast pointer, so the item's address need not
	// be aligned for T.
	memcpy(value, data, sizeof(T));
	return B_OK;
}

// Prints a code as four characters when all of them are printable ASCII, else as hex. The highest
// byte comes first: 0x5F514E57 gives 0x5F, 0x51, 0x4E, 0x57 and prints '_QNW', while 0 prints
// 0x00000000.
void
PrintTypeCode(type_code type)
{
	char code[5];
	bool printable = true;
	for (int i = 0; i < 4; i++) {
		code[i] = (char)(type >> (24 - 8 * i));
		if (code[i] < 0x20 || code[i] > 0x7e)
			printable = false;
	}
	code[4] = '\0';
	if (printable)
		printf("'%s'", code);
	else
		printf("0x%08x", (unsigned)type);
}

} // namespace

BMessage::BMessage()
	: fData(std::make_unique<Data>())
{
}

BMessage::BMessage(uint32 what_)
	: what(what_)
	, fData(std::make_unique<Data>())
{
}

// The copy gets a Data of its own, with the drop state as well as the fields.
BMessage::BMessage(const BMessage& other)
	: what(other.what)
	, fData(std::make_unique<Data>(*other.fData))
{
}

BMessage&
BMessage::operator=(const BMessage& other)
{
	if (this != &other) {
		what = other.what;
		*fData = *other.fData;
	}
	return *this;
}

// Defined here and not in the header because Data is a complete type only in this file, and
// deleting it needs the complete type.
BMessage::~BMessage() = default;

// Both results are optional. For an unknown name the count is set to 0 while the type stays
// untouched, so a caller may loop over the count without looking at the status.
status_t
BMessage::GetInfo(const char* name, type_code* type, int32* count) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	MessageField* field = fData->fields.Find(name);
	if (field == nullptr) {
		if (count != nullptr)
			*count = 0;
		return B_NAME_NOT_FOUND;
	}
	if (type != nullptr)
		*type = field->Type();
	if (count != nullptr)
		*count = field->CountItems();
	return B_OK;
}

status_t
BMessage::GetInfo(const char* name, type_code* type, bool* fixedSize) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	MessageField* field = fData->fields.Find(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type != nullptr)
		*type = field->Type();
	if (fixedSize != nullptr)
		*fixedSize = field->IsFixedSize();
	return B_OK;
}

// Walks the fields by position among those that match the type; B_BAD_INDEX marks the end of the
// walk.
status_t
BMessage::GetInfo(type_code type, int32 index, char** name, type_code* typeFound,
	int32* count) const
{
	MessageField* field = fData->fields.FieldAt(type, index);
	if (field == nullptr)
		return B_BAD_INDEX;
	// This is the field's own string and no copy: the caller must neither write to it nor free it,
	// and must not use it once the field is removed.
	if (name != nullptr)
		*name = const_cast<char*>(field->Name().c_str());
	if (typeFound != nullptr)
		*typeFound = field->Type();
	if (count != nullptr)
		*count = field->CountItems();
	return B_OK;
}

int32
BMessage::CountNames(type_code type) const
{
	return fData->fields.CountFields(type);
}

bool
BMessage::IsEmpty() const
{
	return fData->fields.IsEmpty();
}

// Only the fields go; what and the drop state stay.
status_t
BMessage::MakeEmpty()
{
	fData->fields.MakeEmpty();
	return B_OK;
}

bool
BMessage::HasData(const char* name, type_code type, int32 index) const
{
	// FindData() refuses a null data pointer, so the result needs a place even though it is thrown
	// away.
	const void* data;
	ssize_t size;
	return FindData(name, type, index, &data, &size) == B_OK;
}

// Appends an item to the named field and creates the field with its first item. A name has one
// type for as long as its field exists: adding an int32 under a name that holds strings gives
// B_BAD_TYPE. isFixedSize and numItems count only when the field is created and are ignored after
// that.
status_t
BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	bool isFixedSize, int32 numItems)
{
	if (name == nullptr || data == nullptr || numBytes <= 0)
		return B_BAD_VALUE;
	// A field of type B_ANY_TYPE could never be told apart from a query.
	if (type == B_ANY_TYPE)
		return B_BAD_TYPE;

	try {
		MessageFieldTable& fields = fData->fields;
		MessageField* field = fields.Find(name);
		if (field != nullptr) {
			if (field->Type() != type)
				return B_BAD_TYPE;
			return field->AddItem(data, numBytes);
		}
		field = fields.Add(name, type, isFixedSize);
		field->Reserve(numItems, numBytes);
		status_t status = field->AddItem(data, numBytes);
		// A new field whose first item was refused is taken out again, or the name would be found
		// with no items and its type would bind later adds.
		if (status != B_OK)
			fields.Remove(field);
		return status;
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
}

// Hands out a pointer to the item's bytes, not a copy, so it must not be kept across a change to
// the message. B_ANY_TYPE matches a field of any type; numBytes may be null, data may not.
status_t
BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
	ssize_t* numBytes) const
{
	if (name == nullptr || data == nullptr)
		return B_BAD_VALUE;
	MessageField* field = fData->fields.Find(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && type != field->Type())
		return B_BAD_TYPE;
	ssize_t size;
	status_t status = field->ItemAt(index, data, &size);
	if (status == B_OK && numBytes != nullptr)
		*numBytes = size;
	return status;
}

status_t
BMessage::FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

// Changes items of an existing field only: an unknown name is an error here, where AddData() would
// create the field. B_ANY_TYPE is allowed, since the field already has its type.
status_t
BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
	ssize_t numBytes)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	MessageField* field = fData->fields.Find(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && type != field->Type())
		return B_BAD_TYPE;
	try {
		return field->ReplaceItem(index, data, numBytes);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
}

status_t
BMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	MessageField* field = fData->fields.Find(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	fData->fields.Remove(field);
	return B_OK;
}

status_t
BMessage::RemoveData(const char* name, int32 index)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	MessageField* field = fData->fields.Find(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	// The field goes with its last item, which keeps fields without items out of the table and
	// frees the name for another type. With two items, the first removal leaves the field and the
	// second takes it away.
	status_t status = field->RemoveItem(index);
	if (status == B_OK && field->CountItems() == 0)
		fData->fields.Remove(field);
	return status;
}

status_t
BMessage::AddInt8(const char* name, int8 value)
{
	return AddData(name, B_INT8_TYPE, &value, sizeof(value));
}

status_t
BMessage::AddInt16(const char* name, int16 value)
{
	return AddData(name, B_INT16_TYPE, &value, sizeof(value));
}

status_t
BMessage::AddInt32(const char* name, int32 value)
{
	return AddData(name, B_INT32_TYPE, &value, sizeof(value));
}

status_t
BMessage::AddInt64(const char* name, int64 value)
{
	return AddData(name, B_INT64_TYPE, &value, sizeof(value));
}

status_t
BMessage::AddBool(const char* name, bool value)
{
	// Stored as one byte of 0 or 1, whatever size the compiler gives a bool; FindBool() reads the
	// same single byte.
	uint8 byte = value ? 1 : 0;
	return AddData(name, B_BOOL_TYPE, &byte, sizeof(byte));
}

status_t
BMessage::AddFloat(const char* name, float value)
{
	return AddData(name, B_FLOAT_TYPE, &value, sizeof(value));
}

status_t
BMessage::AddDouble(const char* name, double value)
{
	return AddData(name, B_DOUBLE_TYPE, &value, sizeof(value));
}

status_t
BMessage::AddString(const char* name, const char* value)
{
	if (value == nullptr)
		return B_BAD_VALUE;
	// The closing zero is stored as part of the item, because FindString() hands out the stored
	// bytes and needs it: "abc" takes 4 bytes and "" takes 1. The field is not of fixed size, as
	// strings differ in length.
	return AddData(name, B_STRING_TYPE, value, (ssize_t)strlen(value) + 1, false);
}

status_t
BMessage::AddRect(const char* name, BRect value)
{
	return AddData(name, B_RECT_TYPE, &value, sizeof(value));
}

status_t
BMessage::AddPoint(const char* name, BPoint value)
{
	return AddData(name, B_POINT_TYPE, &value, sizeof(value));
}

// Stores a snapshot: later changes to *value do not reach the item. The bytes are complete before
// AddData() touches this message's table, so a message can be added to itself.
status_t
BMessage::AddMessage(const char* name, const BMessage* value)
{
	if (value == nullptr)
		return B_BAD_VALUE;
	// A negative size is an error code and is passed on as the status.
	ssize_t size = value->FlattenedSize();
	if (size < 0)
		return (status_t)size;
	try {
		std::vector<char> flat((size_t)size);
		status_t status = value->Flatten(flat.data(), size);
		if (status != B_OK)
			return status;
		return AddData(name, B_MESSAGE_TYPE, flat.data(), size, false);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
}

status_t
BMessage::AddPointer(const char* name, const void* value)
{
	// The item is the address itself, not what it points to, so it has meaning only within this
	// process and while the target lives.
	return AddData(name, B_POINTER_TYPE, &value, sizeof(value));
}

// In the typed finds, the form without an index reads the first item.
status_t
BMessage::FindInt8(const char* name, int8* value) const
{
	return FindInt8(name, 0, value);
}

status_t
BMessage::FindInt8(const char* name, int32 index, int8* value) const
{
	return FindValue(this, name, B_INT8_TYPE, index, value);
}

status_t
BMessage::FindInt16(const char* name, int16* value) const
{
	return FindInt16(name, 0, value);
}

status_t
BMessage::FindInt16(const char* name, int32 index, int16* value) const
{
	return FindValue(this, name, B_INT16_TYPE, index, value);
}

status_t
BMessage::FindInt32(const char* name, int32* value) const
{
	return FindInt32(name, 0, value);
}

status_t
BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
	return FindValue(this, name, B_INT32_TYPE, index, value);
}

status_t
BMessage::FindInt64(const char* name, int64* value) const
{
	return FindInt64(name, 0, value);
}

status_t
BMessage::FindInt64(const char* name, int32 index, int64* value) const
{
	return FindValue(this, name, B_INT64_TYPE, index, value);
}

status_t
BMessage::FindBool(const char* name, bool* value) const
{
	return FindBool(name, 0, value);
}

status_t
BMessage::FindBool(const char* name, int32 index, bool* value) const
{
	// Read through a byte, as any value but 0 counts as true and a bool may not hold other bit
	// patterns.
	uint8 byte;
	status_t status = FindValue(this, name, B_BOOL_TYPE, index,
		value != nullptr ? &byte : nullptr);
	if (status == B_OK)
		*value = byte != 0;
	return status;
}

status_t
BMessage::FindFloat(const char* name, float* value) const
{
	return FindFloat(name, 0, value);
}

status_t
BMessage::FindFloat(const char* name, int32 index, float* value) const
{
	return FindValue(this, name, B_FLOAT_TYPE, index, value);
}

status_t
BMessage::FindDouble(const char* name, double* value) const
{
	return FindDouble(name, 0, value);
}

status_t
BMessage::FindDouble(const char* name, int32 index, double* value) const
{
	return FindValue(this, name, B_DOUBLE_TYPE, index, value);
}

// *value points at the item's own bytes, so the caller does not free it and must copy the text to
// keep it beyond a change of the message.
status_t
BMessage::FindString(const char* name, const char** value) const
{
	return FindString(name, 0, value);
}

status_t
BMessage::FindString(const char* name, int32 index, const char** value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = FindData(name, B_STRING_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	// A string read from outside must still end inside its item.
	if (((const char*)data)[size - 1] != '\0')
		return B_BAD_DATA;
	*value = (const char*)data;
	return B_OK;
}

status_t
BMessage::FindRect(const char* name, BRect* value) const
{
	return FindRect(name, 0, value);
}

status_t
BMessage::FindRect(const char* name, int32 index, BRect* value) const
{
	return FindValue(this, name, B_RECT_TYPE, index, value);
}

status_t
BMessage::FindPoint(const char* name, BPoint* value) const
{
	return FindPoint(name, 0, value);
}

status_t
BMessage::FindPoint(const char* name, int32 index, BPoint* value) const
{
	return FindValue(this, name, B_POINT_TYPE, index, value);
}

status_t
BMessage::FindMessage(const char* name, BMessage* value) const
{
	return FindMessage(name, 0, value);
}

// When the item is not found, *value stays as it was; when it is found but its bytes cannot be
// read, *value ends up empty with what set to 0.
status_t
BMessage::FindMessage(const char* name, int32 index, BMessage* value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = FindData(name, B_MESSAGE_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	// Unflatten copes with an item of the message it replaces.
	return value->Unflatten((const char*)data, size);
}

status_t
BMessage::FindPointer(const char* name, void** value) const
{
	return FindValue(this, name, B_POINTER_TYPE, 0, value);
}

ssize_t
BMessage::FlattenedSize() const
{
	return MessageFormat::FlattenedSize(fData->fields);
}

// Only what and the fields are written; the drop state does not travel with the bytes.
status_t
BMessage::Flatten(char* buffer, ssize_t size) const
{
	return MessageFormat::Flatten(what, fData->fields, buffer, size);
}

status_t
BMessage::Unflatten(const char* buffer, ssize_t size)
{
	return UnflattenSettingAside(buffer, size, nullptr, nullptr, true);
}

// Replaces the whole contents or, on failure, leaves the message empty with what 0; the old
// contents do not survive either way. With both setAside and items given, the items set aside are
// reported as pointer and size pairs. Their bytes are not copied, so what they point into must
// outlive the list.
status_t
BMessage::UnflattenSettingAside(const char* buffer, ssize_t size, const char* setAside,
	std::vector<std::pair<const char*, ssize_t>>* items, bool checkChecksum)
{
	// Read into a table of its own: the buffer may lie inside this message.
	MessageFieldTable fields;
	std::vector<MessageFormat::ItemSpan> spans;
	uint32 newWhat = 0;
	status_t status;
	if (items != nullptr)
		items->clear();
	try {
		status = MessageFormat::Unflatten(buffer, size, &newWhat, &fields, checkChecksum,
			setAside != nullptr ? std::string_view(setAside) : std::string_view(),
			setAside != nullptr && items != nullptr ? &spans : nullptr);
		// Still inside the try: if the list cannot grow, the whole call fails, and the fields
		// already read are dropped with it.
		if (status == B_OK && items != nullptr) {
			items->reserve(spans.size());
			for (const MessageFormat::ItemSpan& span : spans)
				items->emplace_back(span.data, (ssize_t)span.size);
		}
	} catch (const std::bad_alloc&) {
		status = B_NO_MEMORY;
	}
	// The list may be partly filled by now; a failed call must not hand out any of it.
	if (status != B_OK && items != nullptr)
		items->clear();
	fData->wasDropped = false;
	if (status != B_OK) {
		what = 0;
		fData->fields.MakeEmpty();
		return status;
	}
	what = newWhat;
	// The old fields are given up only here, after all reading is done. A buffer that lay inside
	// this message must not be used from now on.
	fData->fields = std::move(fields);
	return B_OK;
}

bool
BMessage::WasDropped() const
{
	return fData->wasDropped;
}

// Returns what was stored last without looking at the flag, so ask WasDropped() first.
BPoint
BMessage::DropPoint(BPoint* offset) const
{
	if (offset != nullptr)
		*offset = fData->dropOffset;
	return fData->dropPoint;
}

void
BMessage::SetDropped(BPoint screenPoint, BPoint offset)
{
	fData->wasDropped = true;
	fData->dropPoint = screenPoint;
	fData->dropOffset = offset;
}

void
BMessage::PrintToStream() const
{
	PrintIndented(0);
}

void
BMessage::PrintIndented(int depth) const
{
	printf("BMessage(");
	PrintTypeCode(what);
	printf(") {\n");
	// The items of each field are walked until ItemAt() fails, so no count is needed. Fields are
	// indented by 4 * (depth + 1) blanks and the closing brace by 4 * depth: 4 and 0 for the
	// outermost message, 8 and 4 for one nested in it.
	fData->fields.ForEach([depth](const MessageField& field) {
		const void* data;
		ssize_t size;
		for (int32 i = 0; field.ItemAt(i, &data, &size) == B_OK; i++) {
			printf("%*s%s[%d] ", 4 * (depth + 1), "", field.Name().c_str(), (int)i);
			PrintItem(field.Type(), data, size, depth);
		}
	});
	printf("%*s}\n", 4 * depth, "");
}

// Prints an item by its type only if its size fits that type as well; an item of an unknown type
// or an unexpected size falls through to the hex dump at the end.
void
BMessage::PrintItem(type_code type, const void* data, ssize_t size, int depth)
{
	union {
		int8 i8;
		int16 i16;
		int32 i32;
		int64 i64;
		uint8 b;
		float f;
		double d;
		float rect[4];
		float point[2];
		const void* pointer;
	} value;
	bool known = true;
	// The union is as large as its largest member, the 16 bytes of a rect. Longer items are not
	// copied; strings and nested messages are read from data itself.
	if ((size_t)size <= sizeof(value))
		memcpy(&value, data, (size_t)size);
	if (type == B_INT8_TYPE && size == 1)
		printf("int8 %d\n", value.i8);
	else if (type == B_INT16_TYPE && size == 2)
		printf("int16 %d\n", value.i16);
	else if (type == B_INT32_TYPE && size == 4)
		printf("int32 %d\n", (int)value.i32);
	else if (type == B_INT64_TYPE && size == 8)
		printf("int64 %lld\n", (long long)value.i64);
	else if (type == B_BOOL_TYPE && size == 1)
		printf("bool %s\n", value.b ? "true" : "false");
	else if (type == B_FLOAT_TYPE && size == 4)
		printf("float %g\n", value.f);
	else if (type == B_DOUBLE_TYPE && size == 8)
		printf("double %g\n", value.d);
	else if (type == B_RECT_TYPE && size == 16)
		printf("BRect(%g, %g, %g, %g)\n", value.rect[0], value.rect[1], value.rect[2],
			value.rect[3]);
	else if (type == B_POINT_TYPE && size == 8)
		printf("BPoint(%g, %g)\n", value.point[0], value.point[1]);
	else if (type == B_POINTER_TYPE && size == (ssize_t)sizeof(void*))
		printf("pointer %p\n", value.pointer);
	else if (type == B_STRING_TYPE && ((const char*)data)[size - 1] == '\0')
		printf("string \"%s\"\n", (const char*)data);
	else
		known = false;
	if (known)
		return;

	BMessage nested;
	// The outermost message has depth 0, so messages down to depth 8 are written out and one
	// nested deeper is dumped as bytes. That bounds the recursion, and bytes that do not unflatten
	// are dumped in the same way.
	if (type == B_MESSAGE_TYPE && depth < kMaxPrintDepth
		&& nested.Unflatten((const char*)data, size) == B_OK) {
		nested.PrintIndented(depth + 1);
		return;
	}
	PrintTypeCode(type);
	printf(" %zd bytes:", size);
	// A dump stops after 32 bytes: a 40-byte item shows 32 and then "...", one of exactly 32 shows
	// them all without dots.
	const ssize_t kShown = 32;
	for (ssize_t i = 0; i < size && i < kShown; i++)
		printf(" %02x", ((const uint8*)data)[i]);
	printf(size > kShown ? " ...\n" : "\n");
}
