// The store decides once per process whether an add-on serves it; these
// tests need its own code, whatever the environment's search list says.
#include <gtest/gtest.h>

#include <stdlib.h>

int
main(int argc, char** argv)
{
	unsetenv("LIBRARY_PATH");
	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
