#include "MessageFormat.h"

#include "MessageFieldTable.h"

#include <string.h>

#include <array>
#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Item bytes go into the flattened form as the host holds them; a
// big-endian host would need to swap them by type.
static_assert(std::endian::native == std::endian::little,
	"the flattened message format stores items in little-endian order");

namespace {

constexpr uint32 kFixedSizeFlag = 1;
// The smallest field: type, flags, name length, an empty name, count, item
// size and one byte of one item.
constexpr size_t kMinFieldSize = 4 * 5 + 1;

constexpr std::array<uint32, 256>
MakeCrcTable()
{
	std::array<uint32, 256> table{};
	for (uint32 n = 0; n < 256; n++) {
		uint32 c = n;
		for (int k = 0; k < 8; k++)
			c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
		table[n] = c;
	}
	return table;
}

constexpr std::array<uint32, 256> kCrcTable = MakeCrcTable();

// The CRC over bytes one at a time, from a running (not yet inverted) value.
uint32
CrcBytes(uint32 crc, const uint8* bytes, size_t size)
{
	for (size_t i = 0; i < size; i++)
		crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
	return crc;
}

#if defined(__x86_64__)
// Long runs are folded 64 and then 16 bytes at a time with carry-less
// multiplication, which is some twenty times faster than the table; the
// constants are x^n mod P (bit-reflected) for the distances that each fold
// spans, and the end is a Barrett reduction from 64 to 32 bits (the method of
// Intel's white paper on CRC computation with PCLMULQDQ). A 1 MB set is
// checksummed at every save, so this is most of a large save's work.
constexpr size_t kFoldedRun = 64;

__attribute__((target("pclmul,sse2"))) inline __m128i
Fold(__m128i value, __m128i constants, __m128i next)
{
	return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(value, constants, 0x00),
							 _mm_clmulepi64_si128(value, constants, 0x11)),
		next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i
Load(const uint8* bytes)
{
	return _mm_loadu_si128((const __m128i*)bytes);
}

// size is a multiple of 16, at least kFoldedRun.
__attribute__((target("pclmul,sse2"))) uint32
CrcFolded(uint32 crc, const uint8* bytes, size_t size)
{
	const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
	const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
	const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
	const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
	const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);

	__m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128((int)crc));
	__m128i x2 = Load(bytes + 16);
	__m128i x3 = Load(bytes + 32);
	__m128i x4 = Load(bytes + 48);
	bytes += kFoldedRun;
	size -= kFoldedRun;
	for (; size >= kFoldedRun; bytes += kFoldedRun, size -= kFoldedRun) {
		x1 = Fold(x1, k1k2, Load(bytes));
		x2 = Fold(x2, k1k2, Load(bytes + 16));
		x3 = Fold(x3, k1k2, Load(bytes + 32));
		x4 = Fold(x4, k1k2, Load(bytes + 48));
	}
	x1 = Fold(x1, k3k4, x2);
	x1 = Fold(x1, k3k4, x3);
	x1 = Fold(x1, k3k4, x4);
	for (; size >= 16; bytes += 16, size -= 16)
		x1 = Fold(x1, k3k4, Load(bytes));

	// 128 bits to 64, then to 32 (with 32 zero bits appended), then the
	// reduction.
	x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
	x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
		_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
	__m128i quotient = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10),
		low32);
	x1 = _mm_xor_si128(x1, _mm_clmulepi64_si128(quotient, barrett, 0x00));
	return (uint32)_mm_cvtsi128_si32(_mm_srli_si128(x1, 4));
}

const bool kHasCarrylessMultiply = __builtin_cpu_supports("pclmul");
#endif

class Writer {
public:
	explicit Writer(char* buffer)
		: fAt((uint8*)buffer)
	{
	}

	void Word(uint32 value)
	{
		fAt[0] = (uint8)value;
		fAt[1] = (uint8)(value >> 8);
		fAt[2] = (uint8)(value >> 16);
		fAt[3] = (uint8)(value >> 24);
		fAt += 4;
	}

	void Bytes(const void* data, size_t size)
	{
		memcpy(fAt, data, size);
		fAt += size;
	}

private:
	uint8* fAt;
};

// Reads within [start, end) only; every read says whether it fitted.
class Reader {
public:
	Reader(const char* start, const char* end)
		: fAt((const uint8*)start)
		, fEnd((const uint8*)end)
	{
	}

	size_t Remaining() const { return (size_t)(fEnd - fAt); }

	bool Word(uint32* value)
	{
		if (Remaining() < 4)
			return false;
		*value = (uint32)fAt[0] | (uint32)fAt[1] << 8 | (uint32)fAt[2] << 16
			| (uint32)fAt[3] << 24;
		fAt += 4;
		return true;
	}

	bool Bytes(size_t size, const char** data)
	{
		if (Remaining() < size)
			return false;
		*data = (const char*)fAt;
		fAt += size;
		return true;
	}

private:
	const uint8* fAt;
	const uint8* fEnd;
};

uint32
ReadWordAt(const char* buffer, size_t offset)
{
	const uint8* at = (const uint8*)buffer + offset;
	return (uint32)at[0] | (uint32)at[1] << 8 | (uint32)at[2] << 16 | (uint32)at[3] << 24;
}

size_t
FieldSize(const MessageField& field)
{
	size_t size = 4 * 4 + field.Name().size() + (size_t)field.DataSize();
	if (field.IsFixedSize())
		size += 4;
	else
		size += 4 * (size_t)field.CountItems();
	return size;
}

// Reads count items of a field, fixed-size or not, handing each to
// add(data, size), which says whether it took it; reserve(count, size) is
// told first how many there are.
template<typename Reserve, typename Add>
status_t
ReadItems(Reader& reader, bool fixedSize, uint32 count, Reserve reserve, Add add)
{
	const char* data;
	if (fixedSize) {
		uint32 itemSize;
		if (!reader.Word(&itemSize) || itemSize == 0 || itemSize > MessageField::kMaxBytes
			|| count > reader.Remaining() / itemSize)
			return B_BAD_DATA;
		reserve(count, itemSize);
		for (uint32 i = 0; i < count; i++) {
			if (!reader.Bytes(itemSize, &data) || !add(data, itemSize))
				return B_BAD_DATA;
		}
		return B_OK;
	}

	if (count > reader.Remaining() / 5)
		return B_BAD_DATA;
	reserve(count, 1);
	for (uint32 i = 0; i < count; i++) {
		uint32 itemSize;
		if (!reader.Word(&itemSize) || itemSize == 0 || !reader.Bytes(itemSize, &data)
			|| !add(data, itemSize))
			return B_BAD_DATA;
	}
	return B_OK;
}

// What a read leaves out of the table: the items of one message field.
struct SetAside {
	std::string_view name;
	std::vector<MessageFormat::ItemSpan>* items = nullptr;
	bool seen = false;
};

status_t
ReadField(Reader& reader, MessageFieldTable* fields, SetAside& aside)
{
	uint32 type, flags, nameLength, count;
	const char* name;
	if (!reader.Word(&type) || !reader.Word(&flags) || !reader.Word(&nameLength)
		|| !reader.Bytes(nameLength, &name) || !reader.Word(&count))
		return B_BAD_DATA;
	std::string_view nameView(name, nameLength);
	bool fixedSize = (flags & kFixedSizeFlag) != 0;
	if (type == B_ANY_TYPE || (flags & ~kFixedSizeFlag) != 0 || count == 0 || count > INT32_MAX
		|| nameView.find('\0') != std::string_view::npos || fields->Find(nameView) != nullptr
		|| (aside.seen && nameView == aside.name))
		return B_BAD_DATA;

	if (aside.items != nullptr && type == B_MESSAGE_TYPE && nameView == aside.name) {
		aside.seen = true;
		return ReadItems(
			reader, fixedSize, count, [&](uint32 items, uint32) { aside.items->reserve(items); },
			[&](const char* data, uint32 size) {
				aside.items->push_back(MessageFormat::ItemSpan{data, size});
				return true;
			});
	}

	MessageField* field = fields->Add(nameView, type, fixedSize);
	return ReadItems(
		reader, fixedSize, count,
		[field](uint32 items, uint32 size) { field->Reserve((int32)items, size); },
		[field](const char* data, uint32 size) { return field->AddItem(data, size) == B_OK; });
}

} // namespace

uint32
MessageFormat::Checksum(const void* data, size_t size)
{
	const uint8* bytes = (const uint8*)data;
	uint32 crc = 0xFFFFFFFFu;
#if defined(__x86_64__)
	if (kHasCarrylessMultiply && size >= kFoldedRun) {
		size_t folded = size & ~(size_t)15;
		crc = CrcFolded(crc, bytes, folded);
		bytes += folded;
		size -= folded;
	}
#endif
	return CrcBytes(crc, bytes, size) ^ 0xFFFFFFFFu;
}

ssize_t
MessageFormat::FlattenedSize(const MessageFieldTable& fields)
{
	size_t size = kHeaderSize;
	fields.ForEach([&size](const MessageField& field) { size += FieldSize(field); });
	if (size > kMaxSize)
		return B_BAD_VALUE;
	return (ssize_t)size;
}

status_t
MessageFormat::Flatten(uint32 what, const MessageFieldTable& fields, char* buffer, ssize_t size)
{
	ssize_t needed = FlattenedSize(fields);
	if (needed < 0)
		return (status_t)needed;
	if (buffer == nullptr || size < needed)
		return B_BAD_VALUE;

	Writer writer(buffer);
	writer.Word(kMagic);
	writer.Word(kVersion);
	writer.Word((uint32)needed);
	writer.Word(0);
	writer.Word(what);
	writer.Word((uint32)fields.CountFields());
	fields.ForEach([&writer](const MessageField& field) {
		writer.Word(field.Type());
		writer.Word(field.IsFixedSize() ? kFixedSizeFlag : 0);
		writer.Word((uint32)field.Name().size());
		writer.Bytes(field.Name().data(), field.Name().size());
		writer.Word((uint32)field.CountItems());
		const void* data;
		ssize_t itemSize;
		if (field.IsFixedSize()) {
			writer.Word((uint32)field.FixedItemSize());
			if (field.ItemAt(0, &data, &itemSize) == B_OK)
				writer.Bytes(data, (size_t)field.DataSize());
			return;
		}
		for (int32 i = 0; field.ItemAt(i, &data, &itemSize) == B_OK; i++) {
			writer.Word((uint32)itemSize);
			writer.Bytes(data, (size_t)itemSize);
		}
	});

	uint32 checksum = Checksum(buffer + kChecksummedOffset, (size_t)needed - kChecksummedOffset);
	Writer(buffer + kChecksumOffset).Word(checksum);
	return B_OK;
}

status_t
MessageFormat::Unflatten(const char* buffer, ssize_t size, uint32* what, MessageFieldTable* fields)
{
	return Unflatten(buffer, size, what, fields, true, {}, nullptr);
}

status_t
MessageFormat::Unflatten(const char* buffer, ssize_t size, uint32* what, MessageFieldTable* fields,
	bool checkChecksum, std::string_view setAside, std::vector<ItemSpan>* setAsideItems)
{
	if (buffer == nullptr || size < (ssize_t)kHeaderSize)
		return B_BAD_DATA;
	size_t total = ReadWordAt(buffer, 8);
	if (ReadWordAt(buffer, 0) != kMagic || ReadWordAt(buffer, 4) != kVersion || total < kHeaderSize
		|| total > (size_t)size || total > kMaxSize)
		return B_BAD_DATA;
	if (checkChecksum
		&& ReadWordAt(buffer, kChecksumOffset)
			!= Checksum(buffer + kChecksummedOffset, total - kChecksummedOffset))
		return B_BAD_DATA;

	*what = ReadWordAt(buffer, 16);
	uint32 count = ReadWordAt(buffer, 20);
	Reader reader(buffer + kHeaderSize, buffer + total);
	if (count > reader.Remaining() / kMinFieldSize)
		return B_BAD_DATA;
	fields->Reserve((int32)count);
	SetAside aside{setAside, setAsideItems};
	for (uint32 i = 0; i < count; i++) {
		status_t status = ReadField(reader, fields, aside);
		if (status != B_OK)
			return status;
	}
	return reader.Remaining() == 0 ? B_OK : B_BAD_DATA;
}
