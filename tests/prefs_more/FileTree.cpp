/*
 * Lists what lies below a directory, as names alone or with the files' bytes; a missing root gives
 * an empty result, and an error in stepping through the tree ends the walk early without a report.
 */
#include "FileTree.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

std::string FileTree(const std::string& root)
{
	std::set<std::string> paths;
	std::error_code error;
	for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
			it.increment(error)) {
		// With root "/tmp/t", "/tmp/t/a/b" becomes "/a/b".
		std::string path = it->path().string().substr(root.size());
		// is_directory follows links, so a link to a directory has to be ruled out separately.
		if (it->is_directory() && !it->is_symlink())
			path += "/";
		paths.insert(path);
	}
	std::string tree;
	for (const std::string& path : paths)
		tree += path + "\n";
	return tree;
}

std::map<std::string, std::string> FileContents(const std::string& root)
{
	std::map<std::string, std::string> files;
	std::error_code error;
	for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
			it.increment(error)) {
		std::string path = it->path().string().substr(root.size());
		if (it->is_symlink()) {
			files[path] = "";
		} else if (it->is_directory()) {
			files[path + "/"] = "";
		} else {
			std::ifstream in(it->path(), std::ios::binary);
			files[path].assign(std::istreambuf_iterator<char>(in), {});
		}
	}
	return files;
}
