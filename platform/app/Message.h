// A message: a command code (what) and named fields, each of one type code
// holding one or more items. Fields keep the order in which they were first
// added; a field removed and added again goes to the end. Looking a field up
// by name takes constant time, and so does removing one (amortised), however
// many fields the message holds; the n-th field takes log(fields) steps. The flattened form is described at Flatten().
//
// Thread rules: a message is not locked. One thread changes it at a time;
// while nobody changes it, any number of threads may read it (the const
// members change nothing).
#ifndef VISTREL_MESSAGE_H
#define VISTREL_MESSAGE_H

#include "SupportDefs.h"

#include <memory>
#include <utility>
#include <vector>

class BRect;
class BPoint;
class BLooper;
class BHandler;

// Command codes that the platform sends or understands.
enum {
	B_ABOUT_REQUESTED = 0x5F414252, // '_ABR'
	B_QUIT_REQUESTED = 0x5F515251,  // '_QRQ'
	B_READY_TO_RUN = 0x5F524452,    // '_RDR'
	B_MOUSE_DOWN = 0x5F4D4457,      // '_MDW'
	B_MOUSE_UP = 0x5F4D5550,        // '_MUP'
	B_MOUSE_MOVED = 0x5F4D4D56,     // '_MMV'
	B_KEY_DOWN = 0x5F4B5944,        // '_KYD'
	B_ARCHIVED_OBJECT = 0x41524356, // 'ARCV'
	B_SIMPLE_DATA = 0x44415441,     // 'DATA'
};

class VISTREL_EXPORT BMessage {
public:
	uint32 what = 0;

	BMessage();
	explicit BMessage(uint32 what);
	BMessage(const BMessage& other);
	BMessage& operator=(const BMessage& other);
	virtual ~BMessage();

	// Field information. GetInfo by name gives the field's type and item
	// count (B_NAME_NOT_FOUND when absent). GetInfo by type and index walks
	// the fields in order, counting only those of that type (B_ANY_TYPE
	// matches every field); past the last it gives B_BAD_INDEX. *name then
	// points into the message and stays valid until the field is removed.
	status_t GetInfo(const char* name, type_code* type, int32* count = nullptr) const;
	status_t GetInfo(const char* name, type_code* type, bool* fixedSize) const;
	status_t GetInfo(type_code type, int32 index, char** name, type_code* typeFound,
		int32* count = nullptr) const;
	int32 CountNames(type_code type) const;
	bool IsEmpty() const;
	status_t MakeEmpty();
	bool HasData(const char* name, type_code type, int32 index = 0) const;

	// Adds an item to the field of that name, creating the field. Adding to
	// an existing field of another type gives B_BAD_TYPE; an item of another
	// size than the others of a fixed-size field gives B_BAD_VALUE.
	// numItems is a hint for the room to reserve.
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
		bool isFixedSize = true, int32 numItems = 1);
	// Finds an item; *data points into the message (no copy) and stays valid
	// until the field changes. B_NAME_NOT_FOUND, B_BAD_TYPE (type differs and
	// is not B_ANY_TYPE) or B_BAD_INDEX.
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
		ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, const void** data,
		ssize_t* numBytes) const;
	status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
		ssize_t numBytes);
	// Removes the whole field; B_NAME_NOT_FOUND when there is none.
	status_t RemoveName(const char* name);
	status_t RemoveData(const char* name, int32 index = 0);

	status_t AddInt8(const char* name, int8 value);
	status_t AddInt16(const char* name, int16 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddBool(const char* name, bool value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	status_t AddString(const char* name, const char* value);
	status_t AddRect(const char* name, BRect value);
	status_t AddPoint(const char* name, BPoint value);
	status_t AddMessage(const char* name, const BMessage* value);
	status_t AddPointer(const char* name, const void* value);

	status_t FindInt8(const char* name, int8* value) const;
	status_t FindInt8(const char* name, int32 index, int8* value) const;
	status_t FindInt16(const char* name, int16* value) const;
	status_t FindInt16(const char* name, int32 index, int16* value) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindInt64(const char* name, int64* value) const;
	status_t FindInt64(const char* name, int32 index, int64* value) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindBool(const char* name, int32 index, bool* value) const;
	status_t FindFloat(const char* name, float* value) const;
	status_t FindFloat(const char* name, int32 index, float* value) const;
	status_t FindDouble(const char* name, double* value) const;
	status_t FindDouble(const char* name, int32 index, double* value) const;
	status_t FindString(const char* name, const char** value) const;
	status_t FindString(const char* name, int32 index, const char** value) const;
	status_t FindRect(const char* name, BRect* value) const;
	status_t FindRect(const char* name, int32 index, BRect* value) const;
	status_t FindPoint(const char* name, BPoint* value) const;
	status_t FindPoint(const char* name, int32 index, BPoint* value) const;
	status_t FindMessage(const char* name, BMessage* value) const;
	status_t FindMessage(const char* name, int32 index, BMessage* value) const;
	status_t FindPointer(const char* name, void** value) const;

	// The flattened form: a byte string of FlattenedSize() bytes that
	// Unflatten() turns back into an equal message (what, fields, their
	// order, types, fixed-size flags and items; not the drop information).
	// Flatten gives B_BAD_VALUE when the buffer is smaller than
	// FlattenedSize(); FlattenedSize() gives B_BAD_VALUE for a message of
	// more than 2^31 - 1 bytes.
	//
	// Every number is an unsigned 32-bit little-endian word. The form begins
	// with a header of six words: the magic 'V' 'M' 'S' 'G' (the bytes
	// 56 4D 53 47), the format version (1), the total size in bytes (header
	// included), a CRC-32 (the IEEE polynomial of zlib and PNG) of every byte
	// after the checksum word up to the total size, the message's what, and
	// the number of fields. The fields follow in their order, each as: its
	// type code; its flags (bit 0: fixed size; no other bit is used); the
	// length of its name and the name's bytes (no terminating NUL, no NUL
	// inside); its item count (at least 1); then for a fixed-size field the
	// item size (at least 1) and the items back to back, or for a
	// variable-size field each item as its size (at least 1) and its bytes.
	// Item bytes are stored as the host holds them, which is little-endian on
	// every host the platform builds for. A nested message (B_MESSAGE_TYPE)
	// is an item holding its own flattened form, read only when
	// FindMessage() asks for it, so reading never recurses.
	ssize_t FlattenedSize() const;
	status_t Flatten(char* buffer, ssize_t size) const;
	// Replaces this message by the one in the buffer. Reads at most size
	// bytes and never allocates much more than it reads. Anything it cannot
	// read whole gives B_BAD_DATA (or B_NO_MEMORY) and leaves the message
	// empty with what 0: a buffer shorter than the total size, a wrong
	// magic, version or checksum, bytes inside the total size that no field
	// accounts for, duplicate names, the type B_ANY_TYPE, or a count that
	// the remaining bytes cannot hold. Bytes after the total size are not
	// looked at, so a buffer may hold more than one message.
	status_t Unflatten(const char* buffer, ssize_t size);
	// Unflatten for a reader of nested archives that takes each level once
	// (a parent's child archives are read from its bytes, their own
	// children from theirs): the items of the B_MESSAGE_TYPE field named
	// setAside are not copied into this message but listed in *items, each
	// as where its flattened bytes lie in the buffer (valid for as long as
	// the buffer is), and the checksum is checked only when checkChecksum
	// says so (a message nested inside one whose checksum held needs no
	// second check). The buffer must not lie inside this message. Fails as
	// Unflatten does, with *items empty.
	status_t UnflattenSettingAside(const char* buffer, ssize_t size, const char* setAside,
		std::vector<std::pair<const char*, ssize_t>>* items, bool checkChecksum = true);

	// Delivery information, set by the looper that delivers the message.
	bool WasDropped() const;
	BPoint DropPoint(BPoint* offset = nullptr) const;
	void SetDropped(BPoint screenPoint, BPoint offset);

	void PrintToStream() const;

private:
	void PrintIndented(int depth) const;
	static void PrintItem(type_code type, const void* data, ssize_t size, int depth);

	struct Data;
	std::unique_ptr<Data> fData;
};

#endif
