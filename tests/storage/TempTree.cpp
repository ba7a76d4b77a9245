/*
 * Gives a test its own directory: SetUp() makes it under a unique name and keeps the resolved path
 * in fRoot, the helpers add entries below it, and TearDown() removes the whole tree.
 */
#include "TempTree.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

void
TempTree::SetUp()
{
	std::string pattern = testing::TempDir() + "/storage-XXXXXX";
	ASSERT_NE(mkdtemp(pattern.data()), nullptr);
	// The tree's own path without links, so paths can be compared as text.
	fRoot = std::filesystem::canonical(pattern).string();
}

void
TempTree::TearDown()
{
	std::error_code ignored;
	std::filesystem::remove_all(fRoot, ignored);
}

void
TempTree::MakeFile(const std::string& name) const
{
	std::ofstream(In(name)) << "contents\n";
}

void
TempTree::MakeDirectory(const std::string& name) const
{
	ASSERT_EQ(mkdir(In(name).c_str(), 0755), 0);
}

// The target is stored as given, so a relative one is resolved from the link's own directory.
void
TempTree::MakeLink(const std::string& name, const std::string& target) const
{
	ASSERT_EQ(symlink(target.c_str(), In(name).c_str()), 0);
}
