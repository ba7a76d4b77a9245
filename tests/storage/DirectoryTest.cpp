// Directories and entries: listing a tree with links, which are not followed
// unless asked.
#include "Directory.h"
#include "TempTree.h"

#include <set>
#include <string>

namespace {

// The root holds five entries: a file, a directory and three links. "sub/inner" lies one level
// down and so is not in the root's listing. The counts in the tests below (5, 4, 2 and 1) rest on
// this tree, so an entry added here changes them.
class Directory : public TempTree {
protected:
	void SetUp() override
	{
		TempTree::SetUp();
		MakeFile("file");
		MakeDirectory("sub");
		MakeFile("sub/inner");
		MakeLink("link-to-sub", In("sub"));
		MakeLink("link-to-file", In("file"));
		MakeLink("dangling", In("nowhere"));
	}

	// The names GetNextEntry() gives until it fails, and how it failed.
	static std::set<std::string> Names(BDirectory& directory, status_t* end)
	{
		std::set<std::string> names;
		BEntry entry;
		// The status that stops the loop stays in *end, so a caller can tell the end of the
		// listing from another error.
		while ((*end = directory.GetNextEntry(&entry)) == B_OK) {
			char name[B_FILE_NAME_LENGTH];
			if (entry.GetName(name) == B_OK)
				names.insert(name);
		}
		return names;
	}
};

TEST_F(Directory, ListsEveryEntryButDotAndDotDotOnce)
{
	BDirectory directory(fRoot.c_str());
	ASSERT_EQ(directory.InitCheck(), B_OK);
	status_t end = B_OK;
	const std::set<std::string> expected = {"file", "sub", "link-to-sub", "link-to-file",
		"dangling"};
	EXPECT_EQ(Names(directory, &end), expected);
	EXPECT_EQ(end, B_ENTRY_NOT_FOUND);
	BEntry entry;
	// A read past the end fails the same way again and leaves the entry unset.
	EXPECT_EQ(directory.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(entry.InitCheck(), B_NO_INIT);

	EXPECT_EQ(directory.Rewind(), B_OK);
	ASSERT_EQ(directory.GetNextEntry(&entry), B_OK);
	// Counting reads on its own and leaves the position where it was.
	EXPECT_EQ(directory.CountEntries(), 5);
	// Five entries less the one read since Rewind() leaves four; a count that moved the position
	// would change this.
	EXPECT_EQ(Names(directory, &end).size(), 4u);
}

TEST_F(Directory, LinksAreNotFollowedUnlessAsked)
{
	struct Case {
		const char* name;
		bool isFile;
		bool isDirectory;
		bool isLink;
	};
	const Case cases[] = {
		{"file", true, false, false},
		{"sub", false, true, false},
		{"link-to-sub", false, false, true},
		{"link-to-file", false, false, true},
		{"dangling", false, false, true},
	};
	// The entries are opened without asking to follow links, so each link is expected to be a link
	// only, whatever it points to. "dangling" exists too, because the link itself is there.
	for (const Case& c : cases) {
		BEntry entry(In(c.name).c_str());
		ASSERT_EQ(entry.InitCheck(), B_OK) << c.name;
		EXPECT_TRUE(entry.Exists()) << c.name;
		EXPECT_EQ(entry.IsFile(), c.isFile) << c.name;
		EXPECT_EQ(entry.IsDirectory(), c.isDirectory) << c.name;
		EXPECT_EQ(entry.IsSymLink(), c.isLink) << c.name;
	}

	// With true as second argument the entry becomes the link's target, so its path is that of
	// "sub" and not of the link.
	BEntry followed(In("link-to-sub").c_str(), true);
	EXPECT_TRUE(followed.IsDirectory());
	BPath path;
	ASSERT_EQ(followed.GetPath(&path), B_OK);
	EXPECT_STREQ(path.Path(), In("sub").c_str());
	// A link that leads nowhere stays the link.
	EXPECT_TRUE(BEntry(In("dangling").c_str(), true).IsSymLink());
}

TEST_F(Directory, GetNextEntryFollowsLinksOnlyWithTraverse)
{
	for (bool traverse : {false, true}) {
		BDirectory directory(fRoot.c_str());
		BEntry entry;
		int directories = 0;
		while (directory.GetNextEntry(&entry, traverse) == B_OK)
			directories += entry.IsDirectory() ? 1 : 0;
		// Without traverse only "sub" counts. With it "link-to-sub" counts as well, giving 2,
		// while "link-to-file" and "dangling" add nothing.
		EXPECT_EQ(directories, traverse ? 2 : 1) << "traverse " << traverse;
	}
}

TEST_F(Directory, EntriesGiveTheirPathsAndOpenAsDirectories)
{
	BDirectory directory(fRoot.c_str());
	BEntry entry(&directory, "sub");
	ASSERT_EQ(entry.InitCheck(), B_OK);
	BPath path;
	ASSERT_EQ(entry.GetPath(&path), B_OK);
	EXPECT_STREQ(path.Path(), In("sub").c_str());

	// Goes from an entry to its directory, and below with GetEntry() back from the directory to an
	// entry of the same name.
	BDirectory sub(&entry);
	ASSERT_EQ(sub.InitCheck(), B_OK);
	status_t end;
	EXPECT_EQ(Names(sub, &end), std::set<std::string>{"inner"});

	BEntry self;
	ASSERT_EQ(sub.GetEntry(&self), B_OK);
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(self.GetName(name), B_OK);
	EXPECT_STREQ(name, "sub");
}

TEST_F(Directory, WhatCannotBeOpenedSaysWhy)
{
	EXPECT_EQ(BDirectory(In("missing").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BDirectory(In("file").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
	// The cast picks the path constructor; a bare nullptr would fit the one taking a BEntry
	// pointer as well.
	EXPECT_EQ(BDirectory(static_cast<const char*>(nullptr)).InitCheck(), B_BAD_VALUE);
	BDirectory unset;
	BEntry entry;
	EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
	// Error codes are negative, so these two accept any error and not one in particular.
	EXPECT_LT(unset.GetNextEntry(&entry), 0);
	EXPECT_LT(unset.CountEntries(), 0);
	// The entry was never set, as the read above failed. That makes it a bad argument, whereas a
	// directory never given anything reports B_NO_INIT.
	EXPECT_EQ(BDirectory(&entry).InitCheck(), B_BAD_VALUE);
}

TEST_F(Directory, AnEntryMayBeMissingButNotItsDirectory)
{
	// Only the last part of a path may be missing, so that an entry can name something not made
	// yet. The part before it must exist and be a directory, which the two failing paths below
	// check one at a time.
	BEntry missing(In("not-yet").c_str());
	EXPECT_EQ(missing.InitCheck(), B_OK);
	EXPECT_FALSE(missing.Exists());
	EXPECT_FALSE(missing.IsFile());
	EXPECT_EQ(BEntry(In("nowhere/file").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BEntry(In("file/below").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
	char name[B_FILE_NAME_LENGTH];
	EXPECT_EQ(BEntry().GetName(name), B_NO_INIT);
}

TEST_F(Directory, CreatingAndRemovingEntries)
{
	BDirectory directory(fRoot.c_str());
	BDirectory made;
	EXPECT_EQ(directory.CreateDirectory("made", &made), B_OK);
	EXPECT_EQ(made.InitCheck(), B_OK);
	// A second creation under the same name fails, and the nullptr shows that the caller need not
	// take the new directory.
	EXPECT_EQ(directory.CreateDirectory("made", nullptr), B_FILE_EXISTS);
	EXPECT_TRUE(directory.Contains("made"));
	// An absolute path counts when it lies below the directory, at any depth as here; one outside
	// it does not. A dangling link counts as contained, its missing target does not.
	EXPECT_TRUE(directory.Contains(In("sub/inner").c_str()));
	EXPECT_TRUE(directory.Contains("dangling"));
	EXPECT_FALSE(directory.Contains("nowhere"));
	EXPECT_FALSE(directory.Contains("/etc/passwd"));

	BEntry link(In("link-to-sub").c_str());
	// Removes the link and leaves the directory it points to, which is checked next.
	EXPECT_EQ(link.Remove(), B_OK);
	EXPECT_FALSE(link.Exists());
	EXPECT_TRUE(BEntry(In("sub").c_str()).IsDirectory());
	BEntry full(In("sub").c_str());
	// "sub" still holds "inner", so it stays; "made" is empty and can go.
	EXPECT_EQ(full.Remove(), B_DIRECTORY_NOT_EMPTY);
	EXPECT_EQ(BEntry(In("made").c_str()).Remove(), B_OK);
}

TEST_F(Directory, CreateDirectoryMakesEveryMissingLevel)
{
	struct Case {
		const char* name;
		std::string path;
		status_t expected;
	};
	// Unlike BDirectory::CreateDirectory() above, an existing directory is a success here. A file
	// in the way is an error, whether it is the last part of the path or an earlier one.
	const Case cases[] = {
		{"nested", "one/two/three", B_OK},
		{"existing", "sub", B_OK},
		{"trailing slash", "four/five/", B_OK},
		{"below a file", "file/below", B_NOT_A_DIRECTORY},
		{"a file itself", "file", B_NOT_A_DIRECTORY},
	};
	for (const Case& c : cases)
		EXPECT_EQ(create_directory(In(c.path).c_str(), 0755), c.expected) << c.name;
	// The table checks only the returned status; these two check that the deepest levels are
	// really there.
	EXPECT_TRUE(BEntry(In("one/two/three").c_str()).IsDirectory());
	EXPECT_TRUE(BEntry(In("four/five").c_str()).IsDirectory());
	EXPECT_EQ(create_directory(nullptr, 0755), B_BAD_VALUE);
	EXPECT_EQ(create_directory("", 0755), B_BAD_VALUE);
}

} // namespace
