// Helpers shared by the message tests: flattening into a vector, comparing
// two messages field by field, and writing raw flattened bytes by hand.
#ifndef VISTREL_MESSAGE_TEST_UTIL_H
#define VISTREL_MESSAGE_TEST_UTIL_H

#include "Message.h"

#include <string>
#include <vector>

std::vector<char> Flat(const BMessage& message);

// Empty when the messages are equal; otherwise says where they differ.
std::string Difference(const BMessage& a, const BMessage& b);

// Writes a flattened message word by word, for input that Flatten() would
// never make. Finish() fills in the total size and the checksum.
class FlatWriter {
public:
	FlatWriter& Word(uint32 value);
	FlatWriter& Bytes(const std::string& bytes);
	// The header of six words, with the size and checksum still zero.
	FlatWriter& Header(uint32 what, uint32 fieldCount);
	// A field of one fixed-size item of one byte.
	FlatWriter& ByteField(const std::string& name, type_code type = B_INT8_TYPE);
	std::vector<char> Finish() const;
	// As Finish(), but keeps the size and checksum as written.
	std::vector<char> Raw() const { return fBytes; }

private:
	std::vector<char> fBytes;
};

// Recomputes the size word and the checksum of a flattened message after a
// test has changed its bytes.
void Reseal(std::vector<char>* flat);

#endif
