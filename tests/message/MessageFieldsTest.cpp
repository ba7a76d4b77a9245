// Fields of a message: adding, finding, listing, replacing and removing.
#include "Message.h"
#include "MessageTestUtil.h"
#include "Point.h"
#include "Rect.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

// One message holding one item of every kind that the typed helpers make.
BMessage
EveryType()
{
	// The bytes 54 45 53 54 spell TEST, the code that PrintToStreamShowsEveryField looks for in
	// the output.
	BMessage message(0x54455354);
	message.AddInt8("int8", -8);
	message.AddInt16("int16", -16000);
	message.AddInt32("int32", -2000000000);
	message.AddInt64("int64", -9000000000000000000LL);
	message.AddBool("bool", true);
	message.AddFloat("float", 1.5f);
	message.AddDouble("double", -2.25e300);
	message.AddString("string", "a string");
	message.AddRect("rect", BRect(1, 2, 30, 40));
	message.AddPoint("point", BPoint(-3.5f, 7));
	// Just an address to store and compare. The local may be gone once the function returns, so it
	// must not be followed, and callers read it back from the field.
	message.AddPointer("pointer", &message);
	BMessage nested(42);
	nested.AddString("inner", "deep");
	message.AddMessage("message", &nested);
	// The data begins with a zero byte, so its length has to be given and cannot be measured as a
	// string.
	message.AddData("raw", B_RAW_TYPE, "\x00\x01\x02", 3);
	return message;
}

// Takes the expected pointer as an argument because it differs from run to run. A failed ASSERT
// returns from this function only, which is also why it returns void; the calling test carries on.
void
ExpectEveryType(const BMessage& message, const void* pointer)
{
	int8 i8;
	int16 i16;
	int32 i32;
	int64 i64;
	bool b;
	float f;
	double d;
	const char* s;
	BRect r;
	BPoint p;
	void* ptr;
	BMessage nested;
	ASSERT_EQ(message.FindInt8("int8", &i8), B_OK);
	EXPECT_EQ(i8, -8);
	ASSERT_EQ(message.FindInt16("int16", &i16), B_OK);
	EXPECT_EQ(i16, -16000);
	ASSERT_EQ(message.FindInt32("int32", &i32), B_OK);
	EXPECT_EQ(i32, -2000000000);
	ASSERT_EQ(message.FindInt64("int64", &i64), B_OK);
	EXPECT_EQ(i64, -9000000000000000000LL);
	ASSERT_EQ(message.FindBool("bool", &b), B_OK);
	EXPECT_TRUE(b);
	ASSERT_EQ(message.FindFloat("float", &f), B_OK);
	EXPECT_EQ(f, 1.5f);
	ASSERT_EQ(message.FindDouble("double", &d), B_OK);
	// Exact comparison is right even though this number has no exact binary form: both sides come
	// from the same literal, and storing must not change a bit.
	EXPECT_EQ(d, -2.25e300);
	ASSERT_EQ(message.FindString("string", &s), B_OK);
	EXPECT_STREQ(s, "a string");
	ASSERT_EQ(message.FindRect("rect", &r), B_OK);
	EXPECT_EQ(r, BRect(1, 2, 30, 40));
	ASSERT_EQ(message.FindPoint("point", &p), B_OK);
	EXPECT_EQ(p, BPoint(-3.5f, 7));
	ASSERT_EQ(message.FindPointer("pointer", &ptr), B_OK);
	EXPECT_EQ(ptr, pointer);
	ASSERT_EQ(message.FindMessage("message", &nested), B_OK);
	EXPECT_EQ(nested.what, 42u);
	ASSERT_EQ(nested.FindString("inner", &s), B_OK);
	EXPECT_STREQ(s, "deep");
	const void* raw;
	ssize_t size;
	ASSERT_EQ(message.FindData("raw", B_RAW_TYPE, &raw, &size), B_OK);
	EXPECT_EQ(size, 3);
	// Compared with memcmp because a string comparison would stop at the leading zero byte.
	EXPECT_EQ(memcmp(raw, "\x00\x01\x02", 3), 0);
}

TEST(MessageFields, EveryTypedHelperFindsWhatWasAdded)
{
	BMessage message = EveryType();
	// Taken from the field itself, as the message whose address was stored was a local of
	// EveryType.
	void* pointer;
	ASSERT_EQ(message.FindPointer("pointer", &pointer), B_OK);
	ExpectEveryType(message, pointer);
}

TEST(MessageFields, EveryTypeSurvivesFlattening)
{
	BMessage message = EveryType();
	void* pointer;
	ASSERT_EQ(message.FindPointer("pointer", &pointer), B_OK);
	std::vector<char> flat = Flat(message);
	BMessage back;
	ASSERT_EQ(back.Unflatten(flat.data(), (ssize_t)flat.size()), B_OK);
	// An empty text means that no difference was found. The typed finds that follow check the
	// values independently of that helper.
	EXPECT_EQ(Difference(message, back), "");
	ExpectEveryType(back, pointer);
}

TEST(MessageFields, TypedHelpersStoreTheirTypeCodeAndSize)
{
	struct Case {
		const char* name;
		type_code type;
		ssize_t size;
		bool fixedSize;
	};
	// The sizes are those of the stored items. A string counts its terminator, so "a string" takes
	// 8 + 1 = 9 bytes and is the one kind here with variable size; a rect is four 4-byte floats, a
	// point two.
	const Case cases[] = {
		{"int8", B_INT8_TYPE, 1, true},
		{"int16", B_INT16_TYPE, 2, true},
		{"int32", B_INT32_TYPE, 4, true},
		{"int64", B_INT64_TYPE, 8, true},
		{"bool", B_BOOL_TYPE, 1, true},
		{"float", B_FLOAT_TYPE, 4, true},
		{"double", B_DOUBLE_TYPE, 8, true},
		{"string", B_STRING_TYPE, 9, false}, // with its NUL
		{"rect", B_RECT_TYPE, 16, true},
		{"point", B_POINT_TYPE, 8, true},
		{"pointer", B_POINTER_TYPE, (ssize_t)sizeof(void*), true},
	};
	BMessage message = EveryType();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		type_code type = 0;
		int32 count = 0;
		// Starts as the opposite of the expected answer, so a GetInfo that returned B_OK without
		// writing the flag would fail.
		bool fixedSize = !c.fixedSize;
		ASSERT_EQ(message.GetInfo(c.name, &type, &count), B_OK);
		EXPECT_EQ(type, c.type);
		EXPECT_EQ(count, 1);
		ASSERT_EQ(message.GetInfo(c.name, &type, &fixedSize), B_OK);
		EXPECT_EQ(fixedSize, c.fixedSize);
		const void* data;
		ssize_t size = 0;
		ASSERT_EQ(message.FindData(c.name, c.type, &data, &size), B_OK);
		EXPECT_EQ(size, c.size);
	}
	const void* data;
	ssize_t size;
	// A nested message has no size worth fixing in the table, so it is checked by whether its
	// stored bytes unflatten.
	ASSERT_EQ(message.FindData("message", B_MESSAGE_TYPE, &data, &size), B_OK);
	BMessage nested;
	EXPECT_EQ(nested.Unflatten((const char*)data, size), B_OK);
}

TEST(MessageFields, SeveralItemsKeepTheirOrder)
{
	BMessage message;
	for (int32 i = 0; i < 5; i++)
		ASSERT_EQ(message.AddInt32("n", i * 10), B_OK);
	// Items of 4, 16 and 1 bytes with their terminators, so finding the later ones depends on each
	// length being kept. The empty string is still a real item, since its terminator makes it one
	// byte long.
	message.AddString("s", "one");
	message.AddString("s", "a longer second");
	message.AddString("s", "");
	int32 count;
	ASSERT_EQ(message.GetInfo("n", nullptr, &count), B_OK);
	EXPECT_EQ(count, 5);
	for (int32 i = 0; i < 5; i++) {
		int32 value;
		ASSERT_EQ(message.FindInt32("n", i, &value), B_OK);
		EXPECT_EQ(value, i * 10);
	}
	int32 value;
	// Five items have the indices 0 to 4, so 5 is the first one past the end.
	EXPECT_EQ(message.FindInt32("n", 5, &value), B_BAD_INDEX);
	EXPECT_EQ(message.FindInt32("n", -1, &value), B_BAD_INDEX);
	const char* s;
	ASSERT_EQ(message.FindString("s", 1, &s), B_OK);
	EXPECT_STREQ(s, "a longer second");
	ASSERT_EQ(message.FindString("s", 2, &s), B_OK);
	EXPECT_STREQ(s, "");

	std::vector<char> flat = Flat(message);
	BMessage back;
	ASSERT_EQ(back.Unflatten(flat.data(), (ssize_t)flat.size()), B_OK);
	EXPECT_EQ(Difference(message, back), "");
}

TEST(MessageFields, AddDataRefusesWhatAFieldCannotHold)
{
	BMessage message;
	ASSERT_EQ(message.AddInt32("n", 1), B_OK);
	// Each is wrong for "n" in one way: small goes in through AddInt16 and so has another type,
	// while big is passed as B_INT32_TYPE but has 8 bytes where the field holds items of 4.
	int16 small = 2;
	int64 big = 3;
	struct Case {
		const char* what;
		status_t status;
		status_t result;
	};
	// The calls run while the table is being filled, from top to bottom, so all of them are over
	// before the loop compares a single result.
	const Case cases[] = {
		{"another type into a field", B_BAD_TYPE, message.AddInt16("n", small)},
		{"another size into a fixed field", B_BAD_VALUE,
			message.AddData("n", B_INT32_TYPE, &big, sizeof(big))},
		{"no name", B_BAD_VALUE, message.AddInt32(nullptr, 1)},
		{"no data", B_BAD_VALUE, message.AddData("d", B_RAW_TYPE, nullptr, 4)},
		{"an empty item", B_BAD_VALUE, message.AddData("d", B_RAW_TYPE, "x", 0)},
		{"a negative size", B_BAD_VALUE, message.AddData("d", B_RAW_TYPE, "x", -1)},
		{"the wildcard type", B_BAD_TYPE, message.AddData("d", B_ANY_TYPE, "x", 1)},
		{"no string", B_BAD_VALUE, message.AddString("d", nullptr)},
		{"no message", B_BAD_VALUE, message.AddMessage("d", nullptr)},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.result, c.status) << c.what;
	// Nothing of the refused calls was kept.
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 1);
	// The two refused additions to "n" must not have raised its count either.
	int32 count;
	ASSERT_EQ(message.GetInfo("n", nullptr, &count), B_OK);
	EXPECT_EQ(count, 1);
}

TEST(MessageFields, VariableSizeFieldsTakeItemsOfAnySize)
{
	BMessage message;
	// The false on this first call makes the field variable, which later calls cannot undo. With a
	// fixed field of 2-byte items the next two additions would be refused.
	ASSERT_EQ(message.AddData("v", B_RAW_TYPE, "ab", 2, false), B_OK);
	ASSERT_EQ(message.AddData("v", B_RAW_TYPE, "cdef", 4, false), B_OK);
	// The kind of an existing field wins over the flag of a later call.
	ASSERT_EQ(message.AddData("v", B_RAW_TYPE, "g", 1, true), B_OK);
	const void* data;
	ssize_t size;
	ASSERT_EQ(message.FindData("v", B_RAW_TYPE, 1, &data, &size), B_OK);
	// Built with an explicit size because the four bytes were stored without a terminator.
	EXPECT_EQ(std::string((const char*)data, size), "cdef");
	ASSERT_EQ(message.FindData("v", B_RAW_TYPE, 2, &data, &size), B_OK);
	EXPECT_EQ(std::string((const char*)data, size), "g");
}

TEST(MessageFields, FindDataReportsWhatIsWrong)
{
	BMessage message;
	message.AddInt32("n", 7);
	const void* data;
	ssize_t size;
	struct Case {
		const char* name;
		type_code type;
		int32 index;
		status_t status;
	};
	// No row has more than one thing wrong, so the table does not settle which check comes first.
	// B_ANY_TYPE matches a field of whatever type but excuses neither a missing name nor a bad
	// index.
	const Case cases[] = {
		{"n", B_INT32_TYPE, 0, B_OK},
		{"n", B_ANY_TYPE, 0, B_OK},
		{"missing", B_INT32_TYPE, 0, B_NAME_NOT_FOUND},
		{"missing", B_ANY_TYPE, 0, B_NAME_NOT_FOUND},
		{"n", B_STRING_TYPE, 0, B_BAD_TYPE},
		{"n", B_INT32_TYPE, 1, B_BAD_INDEX},
		{"n", B_ANY_TYPE, -1, B_BAD_INDEX},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(message.FindData(c.name, c.type, c.index, &data, &size), c.status)
			<< c.name << " " << c.index;
	}
	// A null name cannot go into the table, whose failure message streams c.name; streaming a null
	// const char* is undefined.
	EXPECT_EQ(message.FindData(nullptr, B_ANY_TYPE, &data, &size), B_BAD_VALUE);
	EXPECT_EQ(message.FindData("n", B_ANY_TYPE, nullptr, &size), B_BAD_VALUE);
}

TEST(MessageFields, FindDataPointsIntoTheMessage)
{
	BMessage message;
	message.AddRect("frame", BRect(1, 2, 3, 4));
	const void* first;
	const void* second;
	ssize_t size;
	// Two finds with no change between them must give the same address, which a find that made a
	// copy each time would not.
	ASSERT_EQ(message.FindData("frame", B_RECT_TYPE, &first, &size), B_OK);
	ASSERT_EQ(message.FindData("frame", B_RECT_TYPE, &second, &size), B_OK);
	EXPECT_EQ(first, second);
	// Fixed-size items are aligned for their type, so the data can be read
	// in place.
	EXPECT_EQ((uintptr_t)first % alignof(BRect), 0u);
	EXPECT_EQ(*(const BRect*)first, BRect(1, 2, 3, 4));
	BRect changed(5, 6, 7, 8);
	// The pointer from before the replacement is read again afterwards. So replacing a fixed item
	// with one of the same size has to overwrite it where it lies and must not move it.
	ASSERT_EQ(message.ReplaceData("frame", B_RECT_TYPE, 0, &changed, sizeof(changed)), B_OK);
	EXPECT_EQ(*(const BRect*)first, changed);
}

TEST(MessageFields, TypedFindsRefuseItemsOfTheWrongSize)
{
	BMessage message;
	// The first item sets the size of a field, so 2 bytes under B_INT32_TYPE are accepted here. It
	// is the typed find, which needs 4, that has to notice.
	message.AddData("short", B_INT32_TYPE, "ab", 2);
	message.AddData("unterminated", B_STRING_TYPE, "abc", 3, false);
	int32 value;
	const char* text;
	EXPECT_EQ(message.FindInt32("short", &value), B_BAD_DATA);
	// FindString hands out a bare pointer, so text without a terminator must be refused or its
	// reader would run past the end.
	EXPECT_EQ(message.FindString("unterminated", &text), B_BAD_DATA);
	EXPECT_EQ(message.FindInt32("short", nullptr), B_BAD_VALUE);
	BRect rect;
	// The size is wrong for a rect too, but the answer is B_BAD_TYPE: the type is judged before
	// the size.
	EXPECT_EQ(message.FindRect("short", &rect), B_BAD_TYPE);
}

TEST(MessageFields, RemoveNameRemovesEveryItem)
{
	BMessage message;
	message.AddInt32("n", 1);
	message.AddInt32("n", 2);
	message.AddString("keep", "x");
	EXPECT_EQ(message.RemoveName("n"), B_OK);
	EXPECT_FALSE(message.HasData("n", B_ANY_TYPE));
	// Once removed, a name is just as unknown as one that was never added.
	EXPECT_EQ(message.RemoveName("n"), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.RemoveName("never"), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.RemoveName(nullptr), B_BAD_VALUE);
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 1);
	// A removed name can come back with another type.
	EXPECT_EQ(message.AddString("n", "now a string"), B_OK);
	type_code type;
	ASSERT_EQ(message.GetInfo("n", &type), B_OK);
	EXPECT_EQ(type, (type_code)B_STRING_TYPE);
}

// The order goes from a b c d to a c d when b is removed, to a c d b when it is added again, and
// to c d b when a goes.
TEST(MessageFields, FieldOrderIsFirstAddedAndSurvivesRemovalAndFlattening)
{
	BMessage message;
	for (const char* name : {"a", "b", "c", "d"})
		message.AddInt32(name, 0);
	message.AddInt32("b", 1); // a second item does not move the field
	message.RemoveName("b");
	message.AddInt32("b", 2); // added again: now the last
	message.RemoveName("a");
	const std::vector<std::string> expected = {"c", "d", "b"};

	std::vector<char> flat = Flat(message);
	BMessage back;
	ASSERT_EQ(back.Unflatten(flat.data(), (ssize_t)flat.size()), B_OK);
	// The same walk is made over the original and the unflattened copy, so the order has to be
	// part of the flat form.
	for (const BMessage* m : {&message, &back}) {
		std::vector<std::string> order;
		char* name;
		// The loop has no count to go by and ends when GetInfo refuses the first index past the
		// last field.
		for (int32 i = 0; m->GetInfo(B_ANY_TYPE, i, &name, nullptr) == B_OK; i++)
			order.push_back(name);
		EXPECT_EQ(order, expected);
	}
}

TEST(MessageFields, RemoveDataTakesOneItemAndTheLastTakesTheField)
{
	BMessage message;
	message.AddString("s", "zero");
	message.AddString("s", "one");
	message.AddString("s", "two");
	message.AddInt32("n", 5);
	// Taking out the middle item closes the gap: "two" moves from index 2 to index 1, and index 2
	// is then out of range.
	ASSERT_EQ(message.RemoveData("s", 1), B_OK);
	const char* text;
	ASSERT_EQ(message.FindString("s", 1, &text), B_OK);
	EXPECT_STREQ(text, "two");
	EXPECT_EQ(message.RemoveData("s", 2), B_BAD_INDEX);
	EXPECT_EQ(message.RemoveData("missing"), B_NAME_NOT_FOUND);
	// With no index given the first item goes. It is the only one in "n", and a field does not
	// stay behind without items.
	ASSERT_EQ(message.RemoveData("n"), B_OK);
	EXPECT_FALSE(message.HasData("n", B_ANY_TYPE));
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 1);
}

TEST(MessageFields, ReplaceDataKeepsTheOtherItems)
{
	BMessage message;
	message.AddString("s", "zero");
	message.AddString("s", "one");
	message.AddString("s", "two");
	message.AddInt32("n", 1);
	message.AddInt32("n", 2);
	const char* longer = "a much longer one";
	// The middle item grows from 4 to 18 bytes and the first then shrinks from 5 to 2, so the
	// items behind each of them must still be found after sizes change in both directions.
	ASSERT_EQ(message.ReplaceData("s", B_STRING_TYPE, 1, longer, strlen(longer) + 1), B_OK);
	ASSERT_EQ(message.ReplaceData("s", B_STRING_TYPE, 0, "0", 2), B_OK);
	const char* text;
	// Only the first element spells out its type; the bare braces after it give nothing to deduce
	// from and take that type over.
	for (auto [index, expected] : {std::pair{0, "0"}, {1, longer}, {2, "two"}}) {
		ASSERT_EQ(message.FindString("s", index, &text), B_OK);
		EXPECT_STREQ(text, expected);
	}
	int32 three = 3;
	int64 wide = 4;
	EXPECT_EQ(message.ReplaceData("n", B_INT32_TYPE, 1, &three, sizeof(three)), B_OK);
	// The value has 8 bytes and "n" is a fixed field of 4-byte items, so the size is refused even
	// though the stated type matches.
	EXPECT_EQ(message.ReplaceData("n", B_INT32_TYPE, 0, &wide, sizeof(wide)), B_BAD_VALUE);
	// Index 2 is one past the end: a replacement does not append.
	EXPECT_EQ(message.ReplaceData("n", B_INT32_TYPE, 2, &three, sizeof(three)), B_BAD_INDEX);
	EXPECT_EQ(message.ReplaceData("n", B_STRING_TYPE, 0, &three, sizeof(three)), B_BAD_TYPE);
	EXPECT_EQ(message.ReplaceData("x", B_INT32_TYPE, 0, &three, sizeof(three)), B_NAME_NOT_FOUND);
	int32 value;
	// Item 0 must still be 1 after the refused calls that were aimed at it.
	ASSERT_EQ(message.FindInt32("n", 0, &value), B_OK);
	EXPECT_EQ(value, 1);
	ASSERT_EQ(message.FindInt32("n", 1, &value), B_OK);
	EXPECT_EQ(value, 3);
}

// The source pointers lead into the message's own storage, so a call that grows or moves that
// storage must copy the bytes before it gives up the old block. Fifty rounds give growth many
// chances to happen.
TEST(MessageFields, ItemsMayBeCopiedFromTheMessageItself)
{
	BMessage message;
	message.AddString("s", "echo");
	for (int i = 0; i < 50; i++) {
		const void* data;
		ssize_t size;
		ASSERT_EQ(message.FindData("s", B_STRING_TYPE, 0, &data, &size), B_OK);
		ASSERT_EQ(message.AddData("s", B_STRING_TYPE, data, size, false), B_OK);
		// Item i already exists by now, since round i leaves i + 2 items. In round 0 the item is
		// replaced with itself.
		ASSERT_EQ(message.FindData("s", B_STRING_TYPE, i, &data, &size), B_OK);
		ASSERT_EQ(message.ReplaceData("s", B_STRING_TYPE, 0, data, size), B_OK);
	}
	const char* text;
	// One item at the start and one more per round make 51, so 50 is the last index.
	ASSERT_EQ(message.FindString("s", 50, &text), B_OK);
	EXPECT_STREQ(text, "echo");
}

TEST(MessageFields, GetInfoByIndexCountsOnlyTheTypeAskedFor)
{
	BMessage message;
	message.AddInt32("n1", 1);
	message.AddString("s1", "a");
	message.AddString("s1", "b");
	message.AddInt32("n2", 2);
	message.AddString("s2", "c");

	struct Case {
		type_code type;
		int32 index;
		status_t status;
		const char* name;
		int32 count;
	};
	// The index counts just the fields of the type asked for: "s2" is number 3 among all fields
	// but number 1 among the strings. The count is the number of items in the field, hence 2 for
	// "s1".
	const Case cases[] = {
		{B_ANY_TYPE, 0, B_OK, "n1", 1},
		{B_ANY_TYPE, 1, B_OK, "s1", 2},
		{B_ANY_TYPE, 3, B_OK, "s2", 1},
		{B_ANY_TYPE, 4, B_BAD_INDEX, nullptr, 0},
		{B_ANY_TYPE, -1, B_BAD_INDEX, nullptr, 0},
		{B_STRING_TYPE, 0, B_OK, "s1", 2},
		{B_STRING_TYPE, 1, B_OK, "s2", 1},
		{B_STRING_TYPE, 2, B_BAD_INDEX, nullptr, 0},
		{B_INT32_TYPE, 1, B_OK, "n2", 1},
		{B_RECT_TYPE, 0, B_BAD_INDEX, nullptr, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.index));
		char* name = nullptr;
		type_code found = 0;
		int32 count = 0;
		// An ASSERT, because the code below reads name, which stays null if a lookup that should
		// work does not.
		ASSERT_EQ(message.GetInfo(c.type, c.index, &name, &found, &count), c.status);
		if (c.status != B_OK)
			continue;
		EXPECT_STREQ(name, c.name);
		EXPECT_EQ(count, c.count);
		// Asking by name must give the same type as asking by index.
		type_code byName;
		ASSERT_EQ(message.GetInfo(name, &byName), B_OK);
		EXPECT_EQ(found, byName);
	}
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 4);
	EXPECT_EQ(message.CountNames(B_STRING_TYPE), 2);
	EXPECT_EQ(message.CountNames(B_RECT_TYPE), 0);
}

TEST(MessageFields, GetInfoByNameOfAMissingField)
{
	BMessage message;
	type_code type;
	// Starts at 9 so that the 0 expected below has to come from GetInfo: a missing field resets
	// the count as well as returning an error.
	int32 count = 9;
	bool fixedSize;
	EXPECT_EQ(message.GetInfo("x", &type, &count), B_NAME_NOT_FOUND);
	EXPECT_EQ(count, 0);
	EXPECT_EQ(message.GetInfo("x", &type, &fixedSize), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.GetInfo(nullptr, &type, &count), B_BAD_VALUE);
}

TEST(MessageFields, EmptinessAndHasData)
{
	BMessage message(77);
	EXPECT_TRUE(message.IsEmpty());
	message.AddInt32("n", 1);
	message.AddInt32("n", 2);
	EXPECT_FALSE(message.IsEmpty());
	EXPECT_TRUE(message.HasData("n", B_INT32_TYPE, 1));
	EXPECT_TRUE(message.HasData("n", B_ANY_TYPE));
	EXPECT_FALSE(message.HasData("n", B_INT32_TYPE, 2));
	EXPECT_FALSE(message.HasData("n", B_STRING_TYPE));
	// Emptying removes the fields but keeps the what code, and the message can be filled again.
	EXPECT_EQ(message.MakeEmpty(), B_OK);
	EXPECT_TRUE(message.IsEmpty());
	EXPECT_EQ(message.what, 77u);
	EXPECT_EQ(message.AddInt32("n", 3), B_OK);
}

TEST(MessageFields, CopiesAreIndependent)
{
	BMessage original(1);
	original.AddString("s", "original");
	original.AddInt32("n", 1);
	original.SetDropped(BPoint(3, 4), BPoint(1, 1));

	BMessage copy(original);
	BMessage assigned(99);
	// Present only in the target, so it shows whether assignment replaces the old fields or merges
	// with them.
	assigned.AddInt32("gone", 0);
	assigned = original;
	// Copying carries the drop information along, unlike flattening. Each copy is then changed in
	// every way the checks below look for, so storage shared with the original would show there.
	for (BMessage* m : {&copy, &assigned}) {
		EXPECT_EQ(Difference(original, *m), "");
		EXPECT_TRUE(m->WasDropped());
		m->what = 2;
		// The 8 bytes are the seven letters of "changed" and the terminator.
		m->ReplaceData("s", B_STRING_TYPE, 0, "changed", 8);
		m->RemoveName("n");
		m->AddInt32("new", 5);
	}
	EXPECT_FALSE(assigned.HasData("gone", B_ANY_TYPE));
	const char* text;
	ASSERT_EQ(original.FindString("s", &text), B_OK);
	EXPECT_STREQ(text, "original");
	EXPECT_TRUE(original.HasData("n", B_INT32_TYPE));
	EXPECT_FALSE(original.HasData("new", B_ANY_TYPE));
	EXPECT_EQ(original.what, 1u);

	// Going through a reference still assigns the message to itself. An assignment that cleared
	// its target first would lose both fields.
	BMessage& self = original;
	original = self;
	EXPECT_EQ(original.CountNames(B_ANY_TYPE), 2);
}

TEST(MessageFields, DropInformationIsNotFlattened)
{
	BMessage message;
	EXPECT_FALSE(message.WasDropped());
	message.SetDropped(BPoint(10, 20), BPoint(2, 3));
	BPoint offset;
	EXPECT_TRUE(message.WasDropped());
	EXPECT_EQ(message.DropPoint(&offset), BPoint(10, 20));
	EXPECT_EQ(offset, BPoint(2, 3));
	std::vector<char> flat = Flat(message);
	BMessage back;
	// The target begins as a dropped message, so Unflatten has to clear that state and not merely
	// leave it unset.
	back.SetDropped(BPoint(1, 1), BPoint(1, 1));
	ASSERT_EQ(back.Unflatten(flat.data(), (ssize_t)flat.size()), B_OK);
	EXPECT_FALSE(back.WasDropped());
}

TEST(MessageFields, NestedMessagesComeBackWhole)
{
	BMessage inner(2);
	inner.AddString("name", "inner");
	BMessage middle(1);
	// The same message is added twice, which gives the field two items and makes index 1 valid
	// further down.
	middle.AddMessage("child", &inner);
	middle.AddMessage("child", &inner);
	BMessage outer;
	outer.AddMessage("child", &middle);

	BMessage found;
	ASSERT_EQ(outer.FindMessage("child", &found), B_OK);
	EXPECT_EQ(Difference(found, middle), "");
	// Reading a nested message into the message that holds it.
	ASSERT_EQ(found.FindMessage("child", 1, &found), B_OK);
	EXPECT_EQ(Difference(found, inner), "");
	// The outer message has a single child, so index 1 is refused there although it was valid one
	// level down.
	EXPECT_EQ(outer.FindMessage("child", 1, &found), B_BAD_INDEX);
	EXPECT_EQ(outer.FindMessage("child", nullptr), B_BAD_VALUE);
}

TEST(MessageFields, PrintToStreamShowsEveryField)
{
	BMessage message = EveryType();
	// The capture swallows everything written to stdout until GetCapturedStdout, so nothing but
	// the printing belongs in between.
	testing::internal::CaptureStdout();
	message.PrintToStream();
	std::string out = testing::internal::GetCapturedStdout();
	// Fragments are searched for, not whole lines, so indentation and the order of fields stay
	// open. The "inner" fragment shows that a nested message is printed with its own fields, and
	// the last one that raw data appears as hexadecimal bytes.
	for (const char* expected : {"BMessage('TEST')", "int32[0] int32 -2000000000",
			 "string[0] string \"a string\"", "rect[0] BRect(1, 2, 30, 40)",
			 "inner[0] string \"deep\"", "raw[0] 'RAWT' 3 bytes: 00 01 02"})
		EXPECT_NE(out.find(expected), std::string::npos) << expected << " in\n" << out;
}

} // namespace
