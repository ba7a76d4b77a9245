/*
 * Backs the fixture with a leak check after each test and with static helpers that inspect paths,
 * read a file's length prefix and build worker command lines.
 */
#include "PrefsTest.h"

#include <Message.h>

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

void
PrefsTest::TearDown()
{
	EXPECT_EQ(_PREFStoreSem(), -1) << "the test left a handle open";
}

bool
PrefsTest::Exists(const std::string& path)
{
	// lstat does not follow links, so a dangling symbolic link still exists here.
	struct stat info;
	return lstat(path.c_str(), &info) == 0;
}

bool
PrefsTest::IsDirectory(const std::string& path)
{
	struct stat info;
	return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool
PrefsTest::IsEmptyDirectory(const std::string& path)
{
	DIR* directory = opendir(path.c_str());
	if (directory == nullptr)
		return false;
	bool empty = true;
	while (struct dirent* entry = readdir(directory)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			empty = false;
	}
	closedir(directory);
	return empty;
}

int32
PrefsTest::LengthOf(const std::string& bytes)
{
	int32 length = 0;
	// Fewer than four bytes give 0, the same as a stored length of 0.
	if (bytes.size() >= sizeof(length))
		memcpy(&length, bytes.data(), sizeof(length));
	return length;
}

std::vector<std::string>
PrefsTest::Worker(std::vector<std::string> arguments)
{
	arguments.insert(arguments.begin(), PREFS_WORKER);
	return arguments;
}
