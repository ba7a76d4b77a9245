// The paths below a directory, for telling whether a command made or
// removed anything.
#ifndef VISTREL_TESTS_FILE_TREE_H
#define VISTREL_TESTS_FILE_TREE_H

#include <string>

// Every path below root, relative to it and sorted, one a line, with "/"
// after directories (not after links to them).
std::string FileTree(const std::string& root);

#endif
