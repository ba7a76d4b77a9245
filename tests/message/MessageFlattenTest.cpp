// The flattened form: its exact layout, large messages, and input that is
// not a flattened message at all.
#include "Message.h"
#include "MessageFormat.h"
#include "MessageTestUtil.h"
#include "Rect.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <random>
#include <string>

namespace {

// A message that holds a little of everything the format distinguishes.
BMessage
SmallMessage()
{
	// Fields n and s hold two items each, n of a fixed size and s of varying size. The empty
	// string still takes one byte, its terminator, because the format refuses an item of no bytes.
	BMessage message(0x534D4C4C);
	message.AddInt32("n", 1);
	message.AddInt32("n", -2);
	message.AddString("s", "ab");
	message.AddString("s", "");
	message.AddRect("r", BRect(0, 0, 9, 9));
	// The nested message is stored as a complete flattened message with its own header and
	// checksum, so a change inside it breaks two checksums.
	BMessage nested(3);
	nested.AddBool("b", false);
	message.AddMessage("m", &nested);
	return message;
}

// Unflattens into a message that starts out full, so that a failure is seen
// to empty it.
status_t
UnflattenIntoFull(const char* data, size_t size, BMessage* into)
{
	// Both the code and the field must be gone after a refusal, so neither may start at the value
	// that an empty message has.
	into->what = 12345;
	into->AddString("stale", "stale");
	return into->Unflatten(data, (ssize_t)size);
}

// A refusal means three things together: the status is exactly B_BAD_DATA, no field is left, and
// what is back to 0. An empty vector may hand over a null pointer with size 0, and that must give
// the same result.
void
ExpectRefused(const std::vector<char>& bytes, const char* what)
{
	BMessage message;
	EXPECT_EQ(UnflattenIntoFull(bytes.data(), bytes.size(), &message), B_BAD_DATA) << what;
	EXPECT_TRUE(message.IsEmpty()) << what;
	EXPECT_EQ(message.what, 0u) << what;
}

// The total of 78 is 24 bytes of header, 24 for the field "ab" and 30 for the field "c". A fixed
// field states its item size once, after the count, while a variable field puts a size before each
// item. Names carry no terminator, but string items do: "d" counts as 2 bytes.
TEST(MessageFlatten, LayoutIsTheDocumentedOne)
{
	BMessage message(0x01020304);
	message.AddInt16("ab", 0x0506);
	message.AddString("c", "d");
	message.AddString("c", "ef");
	// clang-format off
	const unsigned char expected[] = {
		'V', 'M', 'S', 'G', 1, 0, 0, 0, 78, 0, 0, 0, 0, 0, 0, 0,  // checksum below
		4, 3, 2, 1, 2, 0, 0, 0,
		// 'SHRT', fixed, name "ab", one item of two bytes
		0x54, 0x52, 0x48, 0x53, 1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 1, 0, 0, 0, 2, 0, 0, 0,
		0x06, 0x05,
		// 'CSTR', variable, name "c", two items with their sizes
		0x52, 0x54, 0x53, 0x43, 0, 0, 0, 0, 1, 0, 0, 0, 'c', 2, 0, 0, 0,
		2, 0, 0, 0, 'd', 0, 3, 0, 0, 0, 'e', 'f', 0};
	// clang-format on
	std::vector<char> flat = Flat(message);
	ASSERT_EQ(flat.size(), sizeof(expected));
	ASSERT_EQ(message.FlattenedSize(), (ssize_t)sizeof(expected));
	// The checksum starts at byte 16, the what word, and so covers 62 of the 78 bytes. The magic,
	// version, size and the checksum itself stay outside it.
	uint32 checksum = MessageFormat::Checksum(expected + 16, sizeof(expected) - 16);
	std::vector<char> want(expected, expected + sizeof(expected));
	// Fills bytes 12 to 15 with the checksum, lowest byte first like the other words.
	for (int i = 0; i < 4; i++)
		want[12 + i] = (char)(checksum >> (8 * i));
	EXPECT_EQ(flat, want);
}

// 0xCBF43926 is the published check value of CRC-32 for these nine digits. An empty run gives 0
// because the starting value and the final inversion cancel out.
TEST(MessageFlatten, ChecksumIsTheStandardCrc32)
{
	EXPECT_EQ(MessageFormat::Checksum("123456789", 9), 0xCBF43926u);
	EXPECT_EQ(MessageFormat::Checksum("", 0), 0u);
}

// The checksum folds long runs many bytes at a time: it must give what the
// plain bit-by-bit definition gives, for every length around the fold
// sizes and at every alignment.
TEST(MessageFlatten, ChecksumOfAnyRunIsTheBitByBitCrc32)
{
	// The definition in its reflected form: bits enter lowest first, the register starts as all
	// ones and the result is inverted.
	auto reference = [](const unsigned char* bytes, size_t size) {
		uint32 crc = 0xFFFFFFFFu;
		for (size_t i = 0; i < size; i++) {
			crc ^= bytes[i];
			for (int bit = 0; bit < 8; bit++)
				crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
		}
		return crc ^ 0xFFFFFFFFu;
	};
	// The fixed seed gives the same bytes on every run, so a failing offset and size can be
	// reproduced.
	std::mt19937 random(32);
	// The furthest read is offset 15 plus size 4984, which ends at byte 4999 and just fits.
	std::vector<unsigned char> bytes(5000);
	for (unsigned char& byte : bytes)
		byte = (unsigned char)random();
	// Sixteen neighbouring offsets reach every alignment within a 16-byte block, wherever the
	// vector happens to start.
	for (size_t offset = 0; offset < 16; offset++) {
		// The sizes lie on and beside multiples of 16 and 64, so runs with no tail, a one-byte
		// tail and a nearly full tail all occur.
		for (size_t size : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 191u,
				 192u, 200u, 1000u, 4095u, 4096u, 4984u}) {
			SCOPED_TRACE(testing::Message() << "offset " << offset << ", size " << size);
			EXPECT_EQ(MessageFormat::Checksum(bytes.data() + offset, size),
				reference(bytes.data() + offset, size));
		}
	}
}

// The what code lives in the header, so it has to survive even when there are no fields.
TEST(MessageFlatten, EmptyMessageIsJustTheHeader)
{
	BMessage message(9);
	std::vector<char> flat = Flat(message);
	EXPECT_EQ(flat.size(), MessageFormat::kHeaderSize);
	BMessage back;
	ASSERT_EQ(back.Unflatten(flat.data(), (ssize_t)flat.size()), B_OK);
	EXPECT_EQ(back.what, 9u);
	EXPECT_TRUE(back.IsEmpty());
}

TEST(MessageFlatten, FlattenRefusesASmallBuffer)
{
	BMessage message = SmallMessage();
	std::vector<char> buffer((size_t)message.FlattenedSize());
	// One byte too few is already refused, and so is a null buffer whose stated size would be
	// ample. The last call shows that the exact size is enough.
	EXPECT_EQ(message.Flatten(buffer.data(), (ssize_t)buffer.size() - 1), B_BAD_VALUE);
	EXPECT_EQ(message.Flatten(nullptr, 1000), B_BAD_VALUE);
	EXPECT_EQ(message.Flatten(buffer.data(), (ssize_t)buffer.size()), B_OK);
}

TEST(MessageFlatten, UnflattenReplacesEverythingAndLeavesAUsableMessage)
{
	BMessage message(5);
	// One hundred old names are far more than the source has, so any that outlived the replacement
	// would show in the comparison.
	for (int i = 0; i < 100; i++)
		message.AddInt32(("old" + std::to_string(i)).c_str(), i);
	BMessage source = SmallMessage();
	std::vector<char> flat = Flat(source);
	// Each round leaves the message changed, with "added" put in and "n" taken out. The next
	// Unflatten() has to undo both before the comparison can succeed.
	for (int round = 0; round < 3; round++) {
		ASSERT_EQ(message.Unflatten(flat.data(), (ssize_t)flat.size()), B_OK);
		EXPECT_EQ(Difference(message, source), "");
		ASSERT_EQ(message.AddInt32("added", round), B_OK);
		char* name;
		// Fields are listed in the order they were added. The source has four, so the new one must
		// be at index 4, directly behind them.
		ASSERT_EQ(message.GetInfo(B_ANY_TYPE, source.CountNames(B_ANY_TYPE), &name, nullptr),
			B_OK);
		EXPECT_STREQ(name, "added");
		ASSERT_EQ(message.RemoveName("n"), B_OK);
	}
	// Replacing with an empty message must clear the fields as well, and the single name counted
	// after the next add shows that none came back.
	std::vector<char> empty = Flat(BMessage(8));
	ASSERT_EQ(message.Unflatten(empty.data(), (ssize_t)empty.size()), B_OK);
	EXPECT_TRUE(message.IsEmpty());
	EXPECT_EQ(message.what, 8u);
	EXPECT_EQ(message.AddInt32("after", 1), B_OK);
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 1);
}

TEST(MessageFlatten, BytesAfterTheMessageAreNotRead)
{
	BMessage message = SmallMessage();
	std::vector<char> flat = Flat(message);
	// The size word in the header decides where the message ends. The buffer may be longer, and
	// the four extra bytes must neither cause a refusal nor show up as a field.
	flat.insert(flat.end(), {'t', 'a', 'i', 'l'});
	BMessage back;
	ASSERT_EQ(back.Unflatten(flat.data(), (ssize_t)flat.size()), B_OK);
	EXPECT_EQ(Difference(message, back), "");
}

TEST(MessageFlatten, TenThousandFieldsRoundTripAndStayFindable)
{
	const int kFields = 10000;
	BMessage message(1);
	char name[32];
	for (int i = 0; i < kFields; i++) {
		snprintf(name, sizeof(name), "entry %d", i);
		ASSERT_EQ(message.AddInt32(name, i), B_OK);
		// A name keeps the type of its first item, so adding a string to an int32 field fails. The
		// failed add must leave nothing behind, or the comparison and the listing by index below
		// would go wrong.
		if (i % 7 == 0) {
			ASSERT_EQ(message.AddString(name, "x"), B_BAD_TYPE);
		}
	}
	std::vector<char> flat = Flat(message);
	BMessage back;
	ASSERT_EQ(back.Unflatten(flat.data(), (ssize_t)flat.size()), B_OK);
	EXPECT_EQ(Difference(message, back), "");
	for (int i = 0; i < kFields; i++) {
		snprintf(name, sizeof(name), "entry %d", i);
		int32 value = -1;
		// Looks each field up by name and then by index, so both the search and the order are
		// checked after the round trip.
		ASSERT_EQ(back.FindInt32(name, &value), B_OK) << name;
		ASSERT_EQ(value, i);
		char* listed;
		ASSERT_EQ(back.GetInfo(B_ANY_TYPE, i, &listed, nullptr), B_OK);
		ASSERT_STREQ(listed, name);
	}
}

TEST(MessageFlatten, LargeItemsRoundTrip)
{
	std::string big(1 << 20, 'q');
	// The low byte of every multiple of 4096 is zero, so this scatters NUL bytes through the item.
	// Raw data has to carry them like any other byte.
	for (size_t i = 0; i < big.size(); i += 4096)
		big[i] = (char)i;
	BMessage message;
	ASSERT_EQ(message.AddData("big", B_RAW_TYPE, big.data(), (ssize_t)big.size()), B_OK);
	// A second item under the same name and type joins the existing field, which makes the
	// flattened form larger than two megabytes.
	ASSERT_EQ(message.AddData("big", B_RAW_TYPE, big.data(), (ssize_t)big.size()), B_OK);
	std::vector<char> flat = Flat(message);
	BMessage back;
	ASSERT_EQ(back.Unflatten(flat.data(), (ssize_t)flat.size()), B_OK);
	EXPECT_EQ(Difference(message, back), "");
}

TEST(MessageFlatten, EveryTruncationIsRefused)
{
	std::vector<char> flat = Flat(SmallMessage());
	// Below 24 bytes the header itself is cut off. From there on the header is whole, but its size
	// word promises more bytes than the buffer has.
	for (size_t length = 0; length < flat.size(); length++) {
		// A buffer of exactly that many bytes, so that a read past it is
		// caught by the sanitizers.
		std::vector<char> cut(flat.begin(), flat.begin() + (ptrdiff_t)length);
		ExpectRefused(cut, ("prefix of " + std::to_string(length)).c_str());
	}
}

TEST(MessageFlatten, EverySingleBitFlipIsRefused)
{
	std::vector<char> flat = Flat(SmallMessage());
	// Bits are counted through the whole buffer: bit 100 is bit 4 of byte 12, inside the stored
	// checksum. Flips in the first 16 bytes lie outside the checksummed part, so they have to be
	// noticed by the checks on the magic, version, size and checksum words.
	for (size_t bit = 0; bit < flat.size() * 8; bit++) {
		std::vector<char> flipped = flat;
		flipped[bit / 8] ^= (char)(1 << (bit % 8));
		ExpectRefused(flipped, ("bit " + std::to_string(bit)).c_str());
	}
}

TEST(MessageFlatten, RandomBytesAreRefused)
{
	std::mt19937 random(20240611);
	for (int round = 0; round < 5000; round++) {
		// Lengths run from 0 to 199, so empty input and input shorter than the header occur too.
		std::vector<char> bytes(random() % 200);
		for (char& byte : bytes)
			byte = (char)random();
		// Half of them look like a message at first sight.
		if (round % 2 == 0 && bytes.size() >= 8) {
			// Copies the magic and version 1, which gets these rounds past the first two words and
			// on to the size and checksum. The length test above keeps the copy inside the buffer.
			memcpy(bytes.data(), "VMSG\x01\x00\x00\x00", 8);
		}
		ExpectRefused(bytes, ("round " + std::to_string(round)).c_str());
	}
}

// Random bodies behind a sound header and checksum reach the field parser;
// whatever it accepts must flatten back to exactly the same bytes.
TEST(MessageFlatten, SealedRandomBodiesAreRefusedOrReadExactly)
{
	std::mt19937 random(7);
	std::vector<char> base = Flat(SmallMessage());
	int accepted = 0;
	for (int round = 0; round < 20000; round++) {
		std::vector<char> bytes = base;
		// A few random changes to a valid message, then sealed again.
		int changes = 1 + (int)(random() % 4);
		for (int i = 0; i < changes; i++) {
			// Changes start at byte 16, so the magic and version stay sound. At most four bytes
			// are erased in a round, so the body never shrinks to nothing and the divisor stays
			// above zero.
			size_t at = 16 + random() % (bytes.size() - 16);
			switch (random() % 3) {
				case 0:
					bytes[at] = (char)random();
					break;
				case 1:
					bytes.erase(bytes.begin() + (ptrdiff_t)at);
					break;
				default:
					bytes.insert(bytes.begin() + (ptrdiff_t)at, (char)random());
					break;
			}
		}
		// Insertions and erasures change the length, so the size word has to be renewed along with
		// the checksum. Otherwise the round would end at the header and never reach the fields.
		Reseal(&bytes);
		BMessage message;
		status_t status = UnflattenIntoFull(bytes.data(), bytes.size(), &message);
		if (status != B_OK) {
			// A failure may only be B_BAD_DATA, and the message must be emptied even if some
			// fields were read before the fault was met.
			ASSERT_EQ(status, B_BAD_DATA);
			ASSERT_TRUE(message.IsEmpty());
			continue;
		}
		accepted++;
		// Equal bytes show that nothing was dropped, reordered or normalised on the way in: each
		// accepted input is the one flattened form of the message it produces.
		ASSERT_EQ(Flat(message), bytes) << "round " << round;
	}
	// Changes inside item bytes are accepted; the test would prove nothing
	// if none were.
	EXPECT_GT(accepted, 0);
}

TEST(MessageFlatten, MalformedButSealedInputIsRefused)
{
	struct Case {
		const char* what;
		std::vector<char> bytes;
	};
	// The lambda returns the writer by value, although Header() returns a reference. The copy is
	// needed because the temporary writer is gone when the lambda returns.
	auto header = [](uint32 fields) { return FlatWriter().Header(0, fields); };
	// Apart from the entries that patch bytes after Finish(), each case carries a correct size and
	// checksum, so its refusal has to come from the check it is named for. The huge counts are
	// chosen to upset careless arithmetic: 0x7FFFFFFF items of 4 bytes need 0x1FFFFFFFC bytes,
	// which wraps to 0xFFFFFFFC in 32 bits.
	const Case cases[] = {
		{"a sound message (control case)", header(1).ByteField("a").Finish()},
		{"wrong magic",
			FlatWriter().Word(0x47534D57).Word(1).Word(0).Word(0).Word(0).Word(0).Finish()},
		{"unknown version",
			FlatWriter()
				.Word(MessageFormat::kMagic)
				.Word(2)
				.Word(0)
				.Word(0)
				.Word(0)
				.Word(0)
				.Finish()},
		{"wrong checksum",
			[] {
				std::vector<char> v = FlatWriter().Header(0, 1).ByteField("a").Finish();
				// The change comes after sealing, as Finish() would otherwise compute the right
				// checksum again.
				v[12] ^= 1;
				return v;
			}()},
		{"size beyond the buffer",
			[] {
				std::vector<char> v = FlatWriter().Header(0, 0).Finish();
				// The message is 24 bytes long, so 25 claims one byte more than the buffer holds.
				v[8] = 25;
				return v;
			}()},
		{"size below the header",
			[] {
				std::vector<char> v = FlatWriter().Header(0, 0).Finish();
				// The value 20 is less than the 24 bytes of the header alone.
				v[8] = 20;
				return v;
			}()},
		{"more fields than announced", header(1).ByteField("a").ByteField("b").Finish()},
		{"fewer fields than announced", header(3).ByteField("a").ByteField("b").Finish()},
		{"a trailing byte inside the size", header(1).ByteField("a").Bytes("!").Finish()},
		{"duplicate names", header(2).ByteField("a").ByteField("a").Finish()},
		{"the wildcard type", header(1).ByteField("a", B_ANY_TYPE).Finish()},
		{"an unknown flag",
			header(1)
				.Word(B_INT8_TYPE)
				.Word(3)
				.Word(1)
				.Bytes("a")
				.Word(1)
				.Word(1)
				.Bytes("x")
				.Finish()},
		{"a NUL inside the name", header(1).ByteField(std::string("a\0b", 3)).Finish()},
		{"a name longer than the rest",
			header(1).Word(B_INT8_TYPE).Word(1).Word(1000).Bytes("a").Finish()},
		{"no items",
			header(1).Word(B_INT8_TYPE).Word(1).Word(1).Bytes("a").Word(0).Word(1).Finish()},
		{"items of no bytes",
			header(1).Word(B_INT8_TYPE).Word(1).Word(1).Bytes("a").Word(5).Word(0).Finish()},
		{"a variable item of no bytes",
			header(1).Word(B_RAW_TYPE).Word(0).Word(1).Bytes("a").Word(1).Word(0).Finish()},
		{"a huge field count", header(0xFFFFFFFF).ByteField("a").Finish()},
		{"a huge fixed item count",
			header(1)
				.Word(B_INT32_TYPE)
				.Word(1)
				.Word(1)
				.Bytes("a")
				.Word(0x7FFFFFFF)
				.Word(4)
				.Bytes("abcd")
				.Finish()},
		{"a huge variable item count",
			header(1)
				.Word(B_RAW_TYPE)
				.Word(0)
				.Word(1)
				.Bytes("a")
				.Word(0x7FFFFFFF)
				.Word(1)
				.Bytes("x")
				.Finish()},
		{"a huge item size",
			header(1)
				.Word(B_RAW_TYPE)
				.Word(1)
				.Word(1)
				.Bytes("a")
				.Word(1)
				.Word(0xFFFFFFF0)
				.Bytes("x")
				.Finish()},
		{"an item count above int32",
			header(1)
				.Word(B_INT8_TYPE)
				.Word(1)
				.Word(1)
				.Bytes("a")
				.Word(0x80000000)
				.Word(1)
				.Bytes("x")
				.Finish()},
	};
	// If the sound message were refused, the refusals that follow would prove nothing about their
	// own faults. The loop therefore starts at index 1.
	BMessage control;
	EXPECT_EQ(control.Unflatten(cases[0].bytes.data(), (ssize_t)cases[0].bytes.size()), B_OK);
	for (size_t i = 1; i < sizeof(cases) / sizeof(cases[0]); i++)
		ExpectRefused(cases[i].bytes, cases[i].what);
}

TEST(MessageFlatten, NullOrNegativeInputIsRefused)
{
	BMessage message;
	message.AddInt32("n", 1);
	// For a null pointer any error will do, as error codes lie below B_OK. The message must still
	// lose its old field.
	EXPECT_LT(message.Unflatten(nullptr, 100), B_OK);
	EXPECT_TRUE(message.IsEmpty());
	std::vector<char> flat = Flat(SmallMessage());
	EXPECT_EQ(message.Unflatten(flat.data(), -1), B_BAD_DATA);
}

TEST(MessageFlatten, AFaultyNestedMessageIsReportedWhenRead)
{
	// A nested item is opaque to the outer message: the outer one reads
	// fine, and the nested one is checked when it is asked for.
	BMessage outer;
	// The length 13 leaves out the terminator of the literal.
	ASSERT_EQ(outer.AddData("m", B_MESSAGE_TYPE, "not a message", 13, false), B_OK);
	std::vector<char> flat = Flat(outer);
	BMessage back;
	ASSERT_EQ(back.Unflatten(flat.data(), (ssize_t)flat.size()), B_OK);
	BMessage nested;
	// FindMessage() has to empty its target on bad data just as Unflatten() does, so the target
	// starts with a field.
	nested.AddInt32("stale", 1);
	EXPECT_EQ(back.FindMessage("m", &nested), B_BAD_DATA);
	EXPECT_TRUE(nested.IsEmpty());
}

TEST(MessageFlatten, DeeplyNestedMessagesNeedNoRecursion)
{
	BMessage message;
	message.AddInt32("leaf", 1);
	// Each turn wraps the message so far in a new one whose what is the depth. The innermost
	// wrapper has 0 and the outermost 199.
	for (int depth = 0; depth < 200; depth++) {
		BMessage outer(depth);
		ASSERT_EQ(outer.AddMessage("inner", &message), B_OK);
		message = outer;
	}
	std::vector<char> flat = Flat(message);
	BMessage back;
	ASSERT_EQ(back.Unflatten(flat.data(), (ssize_t)flat.size()), B_OK);
	// Unwraps one level at a time from the outside in, so the codes are met in descending order
	// down to the leaf.
	for (int depth = 199; depth >= 0; depth--) {
		ASSERT_EQ(back.what, (uint32)depth);
		BMessage inner;
		ASSERT_EQ(back.FindMessage("inner", &inner), B_OK);
		back = inner;
	}
	int32 leaf;
	EXPECT_EQ(back.FindInt32("leaf", &leaf), B_OK);
	// Printing stops going down after a few levels instead of recursing 200.
	testing::internal::CaptureStdout();
	message.PrintToStream();
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out.find("leaf"), std::string::npos);
	// The type of the nested field must appear in the output, so that the missing leaf can't be
	// explained by nothing having been printed.
	EXPECT_NE(out.find("'MSGG'"), std::string::npos);
}

} // namespace

namespace {

using Spans = std::vector<std::pair<const char*, ssize_t>>;

// The value tells one child from another once they are read back from their spans.
BMessage
Nested(int32 value)
{
	BMessage nested(3);
	nested.AddInt32("value", value);
	return nested;
}

} // namespace

TEST(MessageFlattenSettingAside, TheSetAsideItemsAreListedWhereTheyLieAndTheRestIsRead)
{
	BMessage message(9);
	message.AddString("name", "outer");
	BMessage first = Nested(1), second = Nested(2);
	message.AddMessage("children", &first);
	message.AddMessage("children", &second);
	// This field lies behind the set-aside one, so reading it shows that the parser steps over the
	// skipped items correctly.
	message.AddInt32("after", 5);
	std::vector<char> flat = Flat(message);

	BMessage read;
	Spans items;
	// Each span points into the flat buffer and holds no copy, so the buffer has to outlive the
	// spans.
	ASSERT_EQ(read.UnflattenSettingAside(flat.data(), (ssize_t)flat.size(), "children", &items),
		B_OK);
	EXPECT_EQ(read.what, 9u);
	EXPECT_FALSE(read.HasData("children", B_MESSAGE_TYPE));
	const char* name;
	int32 after = 0;
	EXPECT_EQ(read.FindString("name", &name), B_OK);
	EXPECT_STREQ(name, "outer");
	EXPECT_EQ(read.FindInt32("after", &after), B_OK);
	EXPECT_EQ(after, 5);

	ASSERT_EQ(items.size(), 2u);
	// Each span must lie wholly inside the buffer and be a flattened message of its own. The
	// values 1 and 2 at indexes 0 and 1 show that the order of adding is kept.
	for (size_t i = 0; i < items.size(); i++) {
		EXPECT_GE(items[i].first, flat.data());
		EXPECT_LE(items[i].first + items[i].second, flat.data() + flat.size());
		BMessage child;
		ASSERT_EQ(child.Unflatten(items[i].first, items[i].second), B_OK);
		int32 value = 0;
		EXPECT_EQ(child.FindInt32("value", &value), B_OK);
		EXPECT_EQ(value, (int32)i + 1);
	}
}

TEST(MessageFlattenSettingAside, AFieldOfAnotherTypeIsReadAsUsual)
{
	BMessage message;
	// Only a field of nested messages is set aside. An int32 field with the requested name stays
	// in the message and lists no spans.
	message.AddInt32("children", 4);
	std::vector<char> flat = Flat(message);
	BMessage read;
	Spans items;
	ASSERT_EQ(read.UnflattenSettingAside(flat.data(), (ssize_t)flat.size(), "children", &items),
		B_OK);
	EXPECT_TRUE(items.empty());
	EXPECT_TRUE(read.HasData("children", B_INT32_TYPE));
}

TEST(MessageFlattenSettingAside, ADuplicateOfTheSetAsideFieldIsRefused)
{
	// The bytes are written by hand, because adding a second message under the same name would
	// extend the field instead of repeating it.
	BMessage nested = Nested(1);
	std::vector<char> inner = Flat(nested);
	std::string item(inner.begin(), inner.end());
	// Takes and returns the same writer, so that nesting the call appends the field twice.
	auto field = [&](FlatWriter& writer) -> FlatWriter& {
		return writer.Word(B_MESSAGE_TYPE)
			.Word(0)
			.Word(1)
			.Bytes("c")
			.Word(1)
			.Word((uint32)item.size())
			.Bytes(item);
	};
	FlatWriter writer;
	// Announces two fields to match what follows, so the refusal is due to the repeated name and
	// not to the count.
	writer.Header(0, 2);
	field(field(writer));
	std::vector<char> flat = writer.Finish();
	BMessage read;
	read.AddInt32("old", 1);
	Spans items;
	EXPECT_EQ(read.UnflattenSettingAside(flat.data(), (ssize_t)flat.size(), "c", &items),
		B_BAD_DATA);
	// The first of the two fields is sound, yet its span must not stay in the list after the
	// refusal.
	EXPECT_TRUE(read.IsEmpty());
	EXPECT_TRUE(items.empty());
}

TEST(MessageFlattenSettingAside, TheChecksumIsCheckedOnlyWhenAskedFor)
{
	std::vector<char> flat = Flat(SmallMessage());
	// Byte 12 belongs to the stored checksum, so the content of the message is unharmed and can be
	// read in full once the check is turned off.
	flat[12] ^= 1;
	BMessage read;
	Spans items;
	EXPECT_EQ(read.UnflattenSettingAside(flat.data(), (ssize_t)flat.size(), "x", &items, true),
		B_BAD_DATA);
	EXPECT_EQ(read.UnflattenSettingAside(flat.data(), (ssize_t)flat.size(), "x", &items, false),
		B_OK);
	EXPECT_TRUE(Difference(read, SmallMessage()).empty());
	// Everything else is still checked.
	flat[20] ^= 1;
	// Byte 20 is the lowest byte of the field count. Flipping its last bit turns 4 into 5, one
	// field more than the body holds.
	EXPECT_EQ(read.UnflattenSettingAside(flat.data(), (ssize_t)flat.size(), "x", &items, false),
		B_BAD_DATA);
}
