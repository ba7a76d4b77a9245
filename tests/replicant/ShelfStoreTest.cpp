// Where the shelf keeps its replicants: a kill in the middle of a save
// loses none of them, and a damaged file is reported and left as it is,
// never taken for an empty shelf.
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

TEST(ShelfStore, ADamagedShelfIsReportedAndLeftAsItIs)
{
	TemporaryHome config;
	{
		ShelfStore store;
		ASSERT_EQ(store.Open(), B_OK);
		std::string name;
		ASSERT_EQ(store.Add("archive", 7, &name), B_OK);
	}
	std::string path = ShelfPath(config);
	ASSERT_EQ(truncate(path.c_str(), 20), 0);
	std::string damaged = ReadFile(path);

	ShelfStore store;
	status_t status = store.Open();
	EXPECT_EQ(status, B_BAD_DATA);
	EXPECT_FALSE(store.IsOpen());
	std::string name;
	EXPECT_NE(store.Add("archive", 7, &name), B_OK);
	EXPECT_EQ(ReadFile(path), damaged);

	std::string report = ShelfStore::OpenFailure(status);
	EXPECT_NE(report.find(path), std::string::npos) << report;
	EXPECT_NE(report.find("prefsctl remove-set x-vnd.quarnel-ReplicantShelf shelf"),
		std::string::npos)
		<< report;
	EXPECT_EQ(report.find('\n'), std::string::npos) << "more than one line";
}

} // namespace
