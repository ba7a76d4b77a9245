/*
 * Reads, writes and lists files for tests, and converts messages to and from set-file bytes.
 * FileTree() and FileContents() walk a tree in the same way and give sorted results, so that
 * states from before and after a command can be compared directly.
 */
#include "Files.h"

#include "Message.h"

#include <dirent.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

std::string
ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool
WriteFile(const std::string& path, const std::string& bytes)
{
	std::error_code ignored;
	// A failure here needs no handling of its own: the file then cannot be opened, and the return
	// value tells.
	fs::create_directories(fs::path(path).parent_path(), ignored);
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), (std::streamsize)bytes.size());
	// Closing flushes the buffer, so a write that fails only then is still seen by the check
	// below.
	out.close();
	return !out.fail();
}

std::vector<std::string>
DirectoryEntries(const std::string& path)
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

std::string
FileTree(const std::string& root)
{
	std::set<std::string> paths;
	std::error_code error;
	// The error code replaces exceptions: an unreadable or missing root gives an empty result, and
	// an error on the way ends the walk with what was gathered.
	for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
		 it.increment(error)) {
		// Only the text of root is cut off, so "/t/a/b" below "/t" becomes "/a/b" with its leading
		// slash.
		std::string path = it->path().string().substr(root.size());
		if (it->is_directory() && !it->is_symlink())
			path += "/";
		paths.insert(path);
	}
	std::string tree;
	for (const std::string& path : paths)
		tree += path + "\n";
	return tree;
}

std::map<std::string, std::string>
FileContents(const std::string& root)
{
	std::map<std::string, std::string> files;
	std::error_code error;
	for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
		 it.increment(error)) {
		std::string path = it->path().string().substr(root.size());
		// Links are tested first because is_directory() follows them and would take a link to a
		// directory for the directory itself.
		if (it->is_symlink())
			files[path] = "";
		else if (it->is_directory())
			files[path + "/"] = "";
		else
			files[path] = ReadFile(it->path().string());
	}
	return files;
}

std::string
SetFileBytes(const BMessage& message)
{
	ssize_t size = message.FlattenedSize();
	std::string body(size, '\0');
	message.Flatten(body.data(), size);
	// The length counts the message alone: 100 flattened bytes make a result of 104.
	int32 length = (int32)size;
	return std::string((const char*)&length, sizeof(length)) + body;
}

bool
ReadSetFileBytes(const std::string& bytes, BMessage* message)
{
	int32 length = 0;
	if (bytes.size() < sizeof(length))
		return false;
	memcpy(&length, bytes.data(), sizeof(length));
	// The size check above keeps the subtraction from wrapping. Of 10 bytes at most 6 can be
	// message, so a length of 7 is refused; bytes beyond the stated length are ignored.
	return length >= 0 && (size_t)length <= bytes.size() - sizeof(length)
		&& message->Unflatten(bytes.data() + sizeof(length), length) == B_OK;
}
