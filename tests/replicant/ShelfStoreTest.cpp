// Where the shelf keeps its replicants: a kill in the middle of a save
// loses none of them, and a damaged file is moved aside, never taken for
// an empty shelf nor overwritten.
#include "ChildProcess.h"
#include "Files.h"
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

} // namespace
