// The fixture of the store's tests: a private settings sandbox, and a check
// at the end that the test released every handle it opened (the store then
// has no semaphores left).
#ifndef VISTREL_TESTS_PREFS_TEST_H
#define VISTREL_TESTS_PREFS_TEST_H

#include "TempConfig.h"

#include <PrefsPrivate.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class BMessage;

class PrefsTest : public ::testing::Test {
protected:
	void TearDown() override;

	// The bytes of a file; empty when it cannot be read.
	static std::string ReadFile(const std::string& path);
	// Replaces a file's contents, creating the directories on its way.
	static void WriteFile(const std::string& path, const std::string& bytes);
	static bool Exists(const std::string& path);
	static bool IsDirectory(const std::string& path);
	static bool IsEmptyDirectory(const std::string& path);
	// The names in a directory, sorted, without "." and "..".
	static std::vector<std::string> DirectoryEntries(const std::string& path);

	// A set file as the store writes it: length, then the flattened message.
	static std::string SetFileBytes(const BMessage& message);
	// The first four bytes of a file as a host-order length.
	static int32 LengthOf(const std::string& bytes);

	TempConfig fConfig;
};

#endif
