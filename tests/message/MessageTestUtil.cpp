/*
 * Turns messages into bytes, compares two messages, and builds raw flattened input by hand.
 * FlatWriter appends words and strings to a byte vector without checking them, which lets a test
 * write a malformed body. Header() leaves the size and checksum zero, and Finish() has Reseal()
 * fill them in on a copy once the body is complete.
 */
#include "MessageTestUtil.h"

#include "MessageFormat.h"

#include <string.h>

std::vector<char>
Flat(const BMessage& message)
{
	// A failure here or in Flatten() gives an empty vector, which can't be mistaken for a message
	// since even an empty one has a header.
	ssize_t size = message.FlattenedSize();
	if (size < 0)
		return {};
	std::vector<char> flat((size_t)size);
	if (message.Flatten(flat.data(), size) != B_OK)
		return {};
	return flat;
}

std::string
Difference(const BMessage& a, const BMessage& b)
{
	if (a.what != b.what)
		return "what differs";
	if (a.CountNames(B_ANY_TYPE) != b.CountNames(B_ANY_TYPE))
		return "field counts differ";
	// Fields are paired by index, so the same fields in another order count as a difference.
	for (int32 i = 0; i < a.CountNames(B_ANY_TYPE); i++) {
		char* nameA;
		char* nameB;
		type_code typeA, typeB;
		int32 countA, countB;
		if (a.GetInfo(B_ANY_TYPE, i, &nameA, &typeA, &countA) != B_OK
			|| b.GetInfo(B_ANY_TYPE, i, &nameB, &typeB, &countB) != B_OK)
			return "field " + std::to_string(i) + " missing";
		std::string where = "field " + std::to_string(i) + " (" + nameA + ")";
		if (strcmp(nameA, nameB) != 0 || typeA != typeB || countA != countB)
			return where + ": name, type or count differs";
		// The lookup by name is the one that reports the fixed-size flag.
		bool fixedA, fixedB;
		a.GetInfo(nameA, &typeA, &fixedA);
		b.GetInfo(nameB, &typeB, &fixedB);
		if (fixedA != fixedB)
			return where + ": fixed-size flag differs";
		for (int32 item = 0; item < countA; item++) {
			const void* dataA;
			const void* dataB;
			ssize_t sizeA, sizeB;
			if (a.FindData(nameA, typeA, item, &dataA, &sizeA) != B_OK
				|| b.FindData(nameB, typeB, item, &dataB, &sizeB) != B_OK)
				return where + ": item missing";
			if (sizeA != sizeB || memcmp(dataA, dataB, (size_t)sizeA) != 0)
				return where + ": item " + std::to_string(item) + " differs";
		}
	}
	return "";
}

FlatWriter&
FlatWriter::Word(uint32 value)
{
	// Lowest byte first on any machine: 0x01020304 becomes 4, 3, 2, 1.
	for (int i = 0; i < 4; i++)
		fBytes.push_back((char)(value >> (8 * i)));
	return *this;
}

FlatWriter&
FlatWriter::Bytes(const std::string& bytes)
{
	fBytes.insert(fBytes.end(), bytes.begin(), bytes.end());
	return *this;
}

FlatWriter&
FlatWriter::Header(uint32 what, uint32 fieldCount)
{
	return Word(MessageFormat::kMagic)
		.Word(MessageFormat::kVersion)
		.Word(0)
		.Word(0)
		.Word(what)
		.Word(fieldCount);
}

FlatWriter&
FlatWriter::ByteField(const std::string& name, type_code type)
{
	// After the type come the fixed-size flag, the name with its length, a count of one and an
	// item size of one.
	return Word(type).Word(1).Word((uint32)name.size()).Bytes(name).Word(1).Word(1).Bytes("x");
}

std::vector<char>
FlatWriter::Finish() const
{
	std::vector<char> flat = fBytes;
	Reseal(&flat);
	return flat;
}

void
Reseal(std::vector<char>* flat)
{
	// Too short to have the words that are patched below.
	if (flat->size() < MessageFormat::kHeaderSize)
		return;
	auto put = [flat](size_t offset, uint32 value) {
		for (int i = 0; i < 4; i++)
			(*flat)[offset + i] = (char)(value >> (8 * i));
	};
	put(8, (uint32)flat->size());
	put(MessageFormat::kChecksumOffset,
		MessageFormat::Checksum(flat->data() + MessageFormat::kChecksummedOffset,
			flat->size() - MessageFormat::kChecksummedOffset));
}
