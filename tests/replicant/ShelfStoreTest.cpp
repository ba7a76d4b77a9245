// Where the shelf keeps its replicants: a kill in the middle of a save
// loses none of them, and a damaged file is moved aside, never taken for
// an empty shelf nor overwritten.
#include "ChildProcess.h"
#include "Files.h"
#include "Message.h"
#include "PanelArchive.h"
#include "ShelfStore.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <random>
#include <signal.h>
#include <unistd.h>

namespace {

const int kReplicants = 1258;

std::string
ShelfPath(const TemporaryHome& config)
{
	return config.SetPath(ShelfStore::kApplicationName, ShelfStore::kSetName);
}

TEST(ShelfStore, AKillDuringASaveLosesNoReplicant)
{
	TemporaryHome config;
	std::mt19937 random(1258);
	for (int kill = 0; kill < 12; kill++) {
		SCOPED_TRACE(kill);
		ChildProcess saver({SHELF_SAVE_DRIVER, std::to_string(kReplicants)});
		ASSERT_TRUE(saver.Start());
		std::string line;
		ASSERT_TRUE(saver.ReadLine(&line, 120000));
		ASSERT_EQ(line, "ready");
		usleep(random() % 200000);
		saver.Signal(SIGKILL);
		ChildResult result = saver.Wait(20000);
		ASSERT_EQ(result.signal, SIGKILL) << result.err;

		ShelfStore store;
		ASSERT_EQ(store.Open(), B_OK);
		EXPECT_EQ(store.Entries().size(), (size_t)kReplicants);
	}
}

TEST(ShelfStore, ADamagedShelfIsMovedAsideAndTheShelfStartsEmptyAndKeepsAgain)
{
	TemporaryHome config;
	{
		ShelfStore store;
		ASSERT_EQ(store.Open(), B_OK);
		EXPECT_EQ(store.OpenReport(), "");
		std::string name;
		ASSERT_EQ(store.Add("archive", 7, &name), B_OK);
	}
	std::string path = ShelfPath(config);
	ASSERT_EQ(truncate(path.c_str(), 20), 0);
	std::string damaged = ReadFile(path);

	{
		ShelfStore store;
		ASSERT_EQ(store.Open(), B_OK);
		EXPECT_TRUE(store.IsOpen());
		EXPECT_TRUE(store.Entries().empty());
		EXPECT_EQ(store.OpenReport(),
			"the replicants' file " + path + " was damaged; moved it to " + path
				+ ".damaged, and the shelf starts empty");
		std::string name;
		EXPECT_EQ(store.Add("another", 7, &name), B_OK);
		EXPECT_EQ(name, "replicant 1");
	}
	// Nothing is lost: the damaged bytes stay beside the set, and what the
	// shelf kept since is there at its next start.
	EXPECT_EQ(ReadFile(path + ".damaged"), damaged);
	ShelfStore store;
	ASSERT_EQ(store.Open(), B_OK);
	EXPECT_EQ(store.OpenReport(), "");
	ASSERT_EQ(store.Entries().size(), 1u);
	EXPECT_EQ(std::string(store.Entries()[0].archive.data(), 7), "another");
}

// A stored panel whose archive names 100,000 or a million classes before
// its own: the shelf, started as a program, refuses it whole in one line at
// once, within the bound, and keeps it stored as it is.
TEST(ShelfStore, AStoredPanelNamingAMillionClassesIsRefusedWholeAsTheShelfOpens)
{
	for (int32 count : {100000, 1000000}) {
		SCOPED_TRACE(count);
		TemporaryHome config;
		std::vector<char> hostile = panel_naming_classes(count);
		{
			ShelfStore store;
			ASSERT_EQ(store.Open(), B_OK);
			std::string name;
			ASSERT_EQ(store.Add(hostile.data(), hostile.size(), &name), B_OK);
		}
		ChildProcess shelf({SHELF_PATH}, {"VISTREL_DISPLAY=headless"});
		ASSERT_TRUE(shelf.Start());
		std::string line;
		EXPECT_TRUE(shelf.ReadLine(&line, 20000)) << shelf.Output() << shelf.Errors();
		EXPECT_EQ(line,
			"Replicant Shelf: cannot show replicant \"replicant 1\": the archive is refused: it "
			"names "
				+ std::to_string(count + 1) + " classes, more than the 64 an archive may name");
		shelf.Signal(SIGTERM);
		shelf.Wait(10000);
		ShelfStore store;
		ASSERT_EQ(store.Open(), B_OK);
		ASSERT_EQ(store.Entries().size(), 1u);
		EXPECT_EQ(store.Entries()[0].archive, hostile);
	}
}

// Entry names that the store may hold under the shelf's prefix, whether
// the shelf reads a number in them, and the name that the next replicant
// takes beside them.
struct NameCase {
	const char* name;
	bool readable;
	const char* next; // "" when no replicant can be added
};

void
PrintTo(const NameCase& row, std::ostream* out)
{
	*out << "\"" << row.name << "\"";
}

const NameCase kNames[] = {
	{"replicant 1", true, "replicant 2"},
	{"replicant 41", true, "replicant 42"},
	{"replicant 99999999999999999999", false, "replicant 1"},
	{"replicant 9223372036854775808", false, "replicant 1"},
	{"replicant 9223372036854775806", true, "replicant 9223372036854775807"},
	{"replicant 9223372036854775807", true, ""},
	{"replicant 0", false, "replicant 1"},
	{"replicant 012", false, "replicant 1"},
	{"replicant -5", false, "replicant 1"},
	{"replicant +5", false, "replicant 1"},
	{"replicant 5 ", false, "replicant 1"},
	{"replicant 5x", false, "replicant 1"},
	{"replicant ", false, "replicant 1"},
};

class ShelfStoreNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ShelfStoreNameTest, AnUnreadableNumberIsKeptAndNeverTakenAndTheNextNumberDoesNotOverflow)
{
	const NameCase& row = GetParam();
	TemporaryHome config;
	BMessage stored;
	ASSERT_EQ(stored.AddData(row.name, B_MESSAGE_TYPE, "stored", 6), B_OK);
	ASSERT_TRUE(config.WriteSet(ShelfStore::kApplicationName, ShelfStore::kSetName, stored));

	ShelfStore store;
	ASSERT_EQ(store.Open(), B_OK);
	EXPECT_EQ(store.UnreadableNames(),
		row.readable ? std::vector<std::string>{} : std::vector<std::string>{row.name});
	EXPECT_EQ(store.Entries().size(), row.readable ? 1u : 0u);
	std::string name;
	status_t added = store.Add("archive", 7, &name);
	if (row.next[0] == '\0') {
		EXPECT_EQ(added, B_BAD_INDEX);
	} else {
		EXPECT_EQ(added, B_OK);
		EXPECT_EQ(name, row.next);
	}
	// The stored entry is as it was.
	BMessage now;
	ASSERT_TRUE(config.ReadSet(ShelfStore::kApplicationName, ShelfStore::kSetName, &now));
	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(now.FindData(row.name, B_MESSAGE_TYPE, &data, &size), B_OK);
	EXPECT_EQ(std::string(static_cast<const char*>(data), (size_t)size), "stored");
}

INSTANTIATE_TEST_SUITE_P(Names, ShelfStoreNameTest, testing::ValuesIn(kNames));

} // namespace
