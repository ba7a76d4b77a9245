// Paths: joining, leaves, parents and normalising by text.
#include "CaseName.h"
#include "Path.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

// One row: the three arguments of the BPath constructor and the text they must give. A null leaf
// means that nothing is joined, and name becomes part of the test's name through case_name().
struct SetToCase {
	const char* name;
	const char* path;
	const char* leaf;
	bool normalize;
	const char* expected;
};

class PathSetTo : public testing::TestWithParam<SetToCase> {};

TEST_P(PathSetTo, GivesTheAbsolutePath)
{
	const SetToCase& c = GetParam();
	BPath path(c.path, c.leaf, c.normalize);
	ASSERT_EQ(path.InitCheck(), B_OK);
	EXPECT_STREQ(path.Path(), c.expected);
}

// Normalising works on the joined text. "/a//b/./c/../d" loses the doubled slash and the ".", then
// ".." takes "c" away, leaving "/a/b/d". "/a/.." with the leaf ".." has one ".." more than it has
// names, and stays at "/".
INSTANTIATE_TEST_SUITE_P(Path, PathSetTo,
	testing::Values(SetToCase{"Plain", "/a/b", nullptr, false, "/a/b"},
		SetToCase{"WithLeaf", "/a/b", "c", false, "/a/b/c"},
		SetToCase{"TrailingSlashDropped", "/a/b/", nullptr, false, "/a/b"},
		SetToCase{"Root", "/", nullptr, false, "/"},
		SetToCase{"LeafBelowRoot", "/", "c", false, "/c"},
		SetToCase{"LeafAfterSlash", "/a/", "c", false, "/a/c"},
		SetToCase{"KeptAsGiven", "/a//b/./c/../d", nullptr, false, "/a//b/./c/../d"},
		SetToCase{"Normalized", "/a//b/./c/../d", nullptr, true, "/a/b/d"},
		SetToCase{"NormalizedUpToRoot", "/a/..", "..", true, "/"},
		SetToCase{"NormalizedLeaf", "/a", "./b//", true, "/a/b"}),
	case_name<SetToCase>);

TEST(Path, AppendJoinsWithASlashAndKeepsThePathOnFailure)
{
	BPath path("/settings");
	EXPECT_EQ(path.Append("_LP_x-vnd.app"), B_OK);
	EXPECT_EQ(path.Append("(libprefs common)"), B_OK);
	EXPECT_STREQ(path.Path(), "/settings/_LP_x-vnd.app/(libprefs common)");
	EXPECT_STREQ(path.Leaf(), "(libprefs common)");

	// Append() does not normalise, so the ".." stays in the text.
	EXPECT_EQ(path.Append("../up"), B_OK);
	EXPECT_STREQ(path.Path(), "/settings/_LP_x-vnd.app/(libprefs common)/../up");

	EXPECT_EQ(path.Append("/absolute"), B_BAD_VALUE);
	EXPECT_EQ(path.Append(nullptr), B_BAD_VALUE);
	EXPECT_STREQ(path.Path(), "/settings/_LP_x-vnd.app/(libprefs common)/../up");

	// Without a path there is nothing to append to: the call fails and the object stays unset.
	BPath unset;
	EXPECT_NE(unset.Append("x"), B_OK);
	EXPECT_EQ(unset.Path(), nullptr);
}

TEST(Path, ParentsClimbToTheRoot)
{
	BPath path("/a/b");
	BPath parent;
	ASSERT_EQ(path.GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), "/a");
	// The object is its own output here, so GetParent() must cope with overwriting the path it
	// reads from. The climb goes from "/a/b" to "/a" to "/", where no parent is left.
	ASSERT_EQ(parent.GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), "/");
	// The root has an empty leaf, unlike an unset path, whose leaf is null.
	EXPECT_STREQ(parent.Leaf(), "");
	EXPECT_EQ(parent.GetParent(&parent), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(path.GetParent(nullptr), B_BAD_VALUE);
}

TEST(Path, ARelativePathStartsAtTheCurrentDirectory)
{
	// With a null buffer and size 0, getcwd() allocates the text itself, so it has to be freed
	// below.
	char* current = getcwd(nullptr, 0);
	ASSERT_NE(current, nullptr);
	BPath path("some/file");
	EXPECT_EQ(std::string(path.Path()), std::string(current) + "/some/file");
	free(current);
}

TEST(Path, BadInputLeavesItUninitialised)
{
	EXPECT_EQ(BPath().InitCheck(), B_NO_INIT);
	EXPECT_EQ(BPath(nullptr).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BPath("").InitCheck(), B_BAD_VALUE);
	// A leaf must be relative; an absolute one is refused rather than replacing the path.
	EXPECT_EQ(BPath("/a", "/b").InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BPath(nullptr).Path(), nullptr);
	EXPECT_EQ(BPath().Leaf(), nullptr);
}

TEST(Path, CopiesAndComparisonsGoByText)
{
	BPath path("/x/y");
	BPath copy(path);
	EXPECT_TRUE(copy == path);
	EXPECT_TRUE(copy == "/x/y");
	EXPECT_FALSE(copy == "/x");
	// Setting a path to its own text must not read what it just freed.
	copy.SetTo(copy.Path(), "z");
	EXPECT_STREQ(copy.Path(), "/x/y/z");
	// Assigning a path to itself must leave its text intact.
	copy = copy;
	EXPECT_STREQ(copy.Path(), "/x/y/z");
	EXPECT_TRUE(BPath() == BPath());
}

} // namespace
