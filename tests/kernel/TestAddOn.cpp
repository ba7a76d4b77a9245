// A tiny add-on for the image tests.
#include "SupportDefs.h"

extern "C" {

int32 kernel_test_counter = 7;

// The test program exports a function of the same name; the add-on's own
// call below must still reach this one.
__attribute__((noinline)) int32
kernel_test_identity()
{
	return 2;
}

int32
kernel_test_answer()
{
	return 42;
}

int32
kernel_test_self_call()
{
	return kernel_test_identity();
}
}
