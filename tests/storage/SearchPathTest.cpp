// The parser of ':'-separated search paths: every element in order, empty
// ones included, each of the kind its first characters give, and none cut
// whatever its length.
#include "SearchPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An element as the table writes it: its kind's letter (E empty, A
// absolute, B below the application, R relative), then its text.
std::vector<std::string>
Parse(const char* list)
{
	std::vector<std::string> elements;
	SearchPath path(list);
	SearchPath::Element element;
	while (path.GetNext(&element)) {
		static const char kLetters[] = {'E', 'A', 'B', 'R'};
		elements.push_back(kLetters[element.fKind] + std::string(element.fText));
	}
	return elements;
}

struct Case {
	const char* name;
	std::string list;
	std::vector<std::string> elements;
};

TEST(SearchPath, GivesEveryElementInOrderWithItsKind)
{
	const std::string longElement = "/" + std::string(70000, 'x');
	const std::string longBelowApplication = "%A/" + std::string(5000, 'y');
	const Case cases[] = {
		{"empty list: one empty element", "", {"E"}},
		{"one absolute", "/usr/share", {"A/usr/share"}},
		{"two absolute", "/one:/two", {"A/one", "A/two"}},
		{"leading colon", ":/two", {"E", "A/two"}},
		{"trailing colon", "/one:", {"A/one", "E"}},
		{"colon alone", ":", {"E", "E"}},
		{"empty between", "/one::/two", {"A/one", "E", "A/two"}},
		{"only colons", ":::", {"E", "E", "E", "E"}},
		{"relative ones", "lib:./lib:../lib", {"Rlib", "R./lib", "R../lib"}},
		{"below the application", "%A/lib:%A/", {"B%A/lib", "B%A/"}},
		{"not quite below the application", "%A:%a/lib:%Alib:A/lib:/%A/lib",
			{"R%A", "R%a/lib", "R%Alib", "RA/lib", "A/%A/lib"}},
		{"root and trailing slashes", "/:/one/", {"A/", "A/one/"}},
		{"spaces belong to the element", " /one: ", {"R /one", "R "}},
		{"a long absolute element", longElement + ":/next", {"A" + longElement, "A/next"}},
		{"a long element below the application", longBelowApplication,
			{"B" + longBelowApplication}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(Parse(c.list.c_str()), c.elements);
	}
}

TEST(SearchPath, ANullListHasNoElement)
{
	EXPECT_EQ(Parse(nullptr), std::vector<std::string>());
}

TEST(SearchPath, ElementsPointIntoTheListAndEndAtTheirSeparator)
{
	const char list[] = "/one:%A/two:";
	SearchPath path(list);
	SearchPath::Element element;
	ASSERT_TRUE(path.GetNext(&element));
	EXPECT_EQ(element.fText.data(), list);
	EXPECT_EQ(element.fText.size(), 4u);
	ASSERT_TRUE(path.GetNext(&element));
	EXPECT_EQ(element.fText.data(), list + 5);
	EXPECT_EQ(element.fText.substr(2), "/two");
	ASSERT_TRUE(path.GetNext(&element));
	EXPECT_EQ(element.fText.data(), list + sizeof(list) - 1);
	EXPECT_EQ(element.fKind, SearchPath::kEmpty);
	EXPECT_FALSE(path.GetNext(&element));
	// Past the end it stays ended.
	EXPECT_FALSE(path.GetNext(&element));
}

} // namespace
