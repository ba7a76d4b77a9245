// Basic types of the platform layer: fixed-size integers, status codes,
// type codes and time.
#ifndef VISTREL_SUPPORT_DEFS_H
#define VISTREL_SUPPORT_DEFS_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "Errors.h"

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef unsigned char uchar;

typedef int32 status_t;
typedef int64 bigtime_t;
typedef uint32 type_code;

// Type codes of message fields, as four characters packed big-end first.
enum {
	B_ANY_TYPE = 0x414E5954,       // 'ANYT'
	B_BOOL_TYPE = 0x424F4F4C,      // 'BOOL'
	B_CHAR_TYPE = 0x43484152,      // 'CHAR'
	B_DOUBLE_TYPE = 0x44424C45,    // 'DBLE'
	B_FLOAT_TYPE = 0x464C4F54,     // 'FLOT'
	B_INT8_TYPE = 0x42595445,      // 'BYTE'
	B_INT16_TYPE = 0x53485254,     // 'SHRT'
	B_INT32_TYPE = 0x4C4F4E47,     // 'LONG'
	B_INT64_TYPE = 0x4C4C4E47,     // 'LLNG'
	B_MESSAGE_TYPE = 0x4D534747,   // 'MSGG'
	B_POINT_TYPE = 0x42505054,     // 'BPNT'
	B_POINTER_TYPE = 0x504E5452,   // 'PNTR'
	B_RAW_TYPE = 0x52415754,       // 'RAWT'
	B_RECT_TYPE = 0x52454354,      // 'RECT'
	B_RGB_COLOR_TYPE = 0x52474243, // 'RGBC'
	B_STRING_TYPE = 0x43535452,    // 'CSTR'
	B_UINT32_TYPE = 0x554C4E47,    // 'ULNG'
};

#ifndef B_FILE_NAME_LENGTH
#define B_FILE_NAME_LENGTH 256
#endif
#ifndef B_PATH_NAME_LENGTH
#define B_PATH_NAME_LENGTH 1024
#endif

#endif
