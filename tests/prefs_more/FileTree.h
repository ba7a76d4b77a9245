// The paths below a directory, for telling whether a command made or
// removed anything.
#ifndef VISTREL_TESTS_FILE_TREE_H
#define VISTREL_TESTS_FILE_TREE_H

#include <map>
#include <string>

// Every path below root, relative to it and sorted, one a line, with "/"
// after directories (not after links to them).
std::string FileTree(const std::string& root);

// The same paths, each with its bytes (nothing for a directory or a link),
// for telling whether a command changed anything at all.
std::map<std::string, std::string> FileContents(const std::string& root);

#endif
