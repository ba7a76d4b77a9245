// Files as tests make and inspect them: their bytes, the trees below a
// directory, and set files in the form the preferences store keeps them.
//
// Thread rules: none of their own; each call opens and closes what it uses.
#ifndef VISTREL_TESTS_FILES_H
#define VISTREL_TESTS_FILES_H

#include <map>
#include <string>
#include <vector>

class BMessage;

// A file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Replaces a file's bytes, making the directories on its way; false on
// failure.
bool WriteFile(const std::string& path, const std::string& bytes);

// The names in a directory, sorted, without "." and "..".
std::vector<std::string> DirectoryEntries(const std::string& path);
// Every path below root, relative to it and sorted, one a line, with "/"
// after directories (not after links to them).
std::string FileTree(const std::string& root);
// The same paths, each with its bytes (nothing for a directory or a link),
// for telling whether a command changed anything at all.
std::map<std::string, std::string> FileContents(const std::string& root);

// A set file as the store writes it: the length of the flattened message
// in host order, then the message.
std::string SetFileBytes(const BMessage& message);
// The message at the head of a set file's bytes; false when there is none.
bool ReadSetFileBytes(const std::string& bytes, BMessage* message);

#endif
