#include "PrefsTest.h"

#include <Message.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string.h>
#include <sys/stat.h>

void PrefsTest::TearDown()
{
	EXPECT_EQ(_PREFStoreSem(), -1) << "the test left a handle open";
}

std::string PrefsTest::ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PrefsTest::WriteFile(const std::string& path, const std::string& bytes)
{
	std::error_code ignored;
	std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), bytes.size());
}

bool PrefsTest::Exists(const std::string& path)
{
	struct stat info;
	return lstat(path.c_str(), &info) == 0;
}

bool PrefsTest::IsDirectory(const std::string& path)
{
	struct stat info;
	return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PrefsTest::IsEmptyDirectory(const std::string& path)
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

std::vector<std::string> PrefsTest::DirectoryEntries(const std::string& path)
{
	std::vector<std::string> names;
	DIR* directory = opendir(path.c_str());
	if (directory == nullptr)
		return names;
	while (struct dirent* entry = readdir(directory)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			names.push_back(entry->d_name);
	}
	closedir(directory);
	std::sort(names.begin(), names.end());
	return names;
}

std::string PrefsTest::SetFileBytes(const BMessage& message)
{
	ssize_t size = message.FlattenedSize();
	std::string body(size, '\0');
	message.Flatten(body.data(), size);
	int32 length = (int32)size;
	return std::string((const char*)&length, sizeof(length)) + body;
}

int32 PrefsTest::LengthOf(const std::string& bytes)
{
	int32 length = 0;
	if (bytes.size() >= sizeof(length))
		memcpy(&length, bytes.data(), sizeof(length));
	return length;
}
