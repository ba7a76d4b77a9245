// The fixture of the store's tests: a private settings sandbox, and a check
// at the end that the test released every handle it opened (the store then
// has no semaphores left). The file helpers of the test kit (Files.h) come
// with it.
#ifndef VISTREL_TESTS_PREFS_TEST_H
#define VISTREL_TESTS_PREFS_TEST_H

#include "Files.h"
#include "TemporaryHome.h"

#include <PrefsPrivate.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class PrefsTest : public ::testing::Test {
protected:
	void TearDown() override;

	static bool Exists(const std::string& path);
	static bool IsDirectory(const std::string& path);
	static bool IsEmptyDirectory(const std::string& path);
	// The first four bytes of a file as a host-order length.
	static int32 LengthOf(const std::string& bytes);

	// The command line of the store's test worker (prefs_worker) in one of
	// its modes, for a ChildProcess.
	static std::vector<std::string> Worker(std::vector<std::string> arguments);

	TemporaryHome fConfig;
};

#endif
