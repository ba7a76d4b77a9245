// A message: a command code (what) and named fields, each of one type code
// holding one or more items. Fields keep the order in which they were first
// added. The flattened form is described in Message.cpp and at Flatten().
//
// Thread rules: a message is not locked; one thread uses it at a time.
#ifndef VISTREL_MESSAGE_H
#define VISTREL_MESSAGE_H

#include "SupportDefs.h"

#include <memory>

class BRect;
class BPoint;
class BLooper;
class BHandler;

// Command codes that the platform sends or understands.
enum {
	B_ABOUT_REQUESTED = 0x5F414252,  // '_ABR'
	B_QUIT_REQUESTED = 0x5F515251,   // '_QRQ'
	B_READY_TO_RUN = 0x5F524452,     // '_RDR'
	B_MOUSE_DOWN = 0x5F4D4457,       // '_MDW'
	B_MOUSE_UP = 0x5F4D5550,         // '_MUP'
	B_MOUSE_MOVED = 0x5F4D4D56,      // '_MMV'
	B_KEY_DOWN = 0x5F4B5944,         // '_KYD'
	B_ARCHIVED_OBJECT = 0x41524356,  // 'ARCV'
	B_SIMPLE_DATA = 0x44415441,      // 'DATA'
};

class BMessage {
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
	// Unflatten() turns back into an equal message. Flatten gives B_BAD_VALUE
	// when the buffer is smaller than FlattenedSize().
	ssize_t FlattenedSize() const;
	status_t Flatten(char* buffer, ssize_t size) const;
	// Replaces this message by the one in the buffer. Reads at most size
	// bytes; anything it cannot read whole gives B_BAD_DATA (or B_NO_MEMORY)
	// and leaves the message empty.
	status_t Unflatten(const char* buffer, ssize_t size);

	// Delivery information, set by the looper that delivers the message.
	bool WasDropped() const;
	BPoint DropPoint(BPoint* offset = nullptr) const;
	void SetDropped(BPoint screenPoint, BPoint offset);

	void PrintToStream() const;

private:
	struct Data;
	std::unique_ptr<Data> fData;
};

#endif
