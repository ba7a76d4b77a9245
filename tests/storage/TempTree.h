// A fresh temporary directory for a test, removed with everything in it
// when the test ends.
#ifndef VISTREL_TESTS_TEMP_TREE_H
#define VISTREL_TESTS_TEMP_TREE_H

#include <gtest/gtest.h>

#include <string>

class TempTree : public testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// The absolute path of a name inside the tree.
	std::string In(const std::string& name) const { return fRoot + "/" + name; }
	void MakeFile(const std::string& name) const;
	void MakeDirectory(const std::string& name) const;
	void MakeLink(const std::string& name, const std::string& target) const;

	std::string fRoot;
};

#endif
