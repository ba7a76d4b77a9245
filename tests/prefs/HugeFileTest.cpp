// Lengths are checked before memory is spent: a set file whose length
// fields claim gigabytes costs a load no more than a small multiple of the
// real message, however large the file. Each file is sparse, and is loaded
// in a worker process that tells what the load cost it.
#include "PrefsTest.h"
#include "ChildProcess.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

struct HugeCase {
	const char* name;
	off_t size;
	// What lies at the file's start, and at its end.
	std::string head;
	std::string tail;
};

std::string
Word(uint32 value)
{
	return std::string((const char*)&value, sizeof(value));
}

class HugeFileThreaded : public PrefsTest, public testing::WithParamInterface<HugeCase> {};

TEST_P(HugeFileThreaded, IsRefusedAtOnceAsDamaged)
{
	const HugeCase& huge = GetParam();
	const std::string path = fConfig.SetPath("app", "set");
	ASSERT_TRUE(WriteFile(path, ""));
	int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
	ASSERT_GE(fd, 0);
	if (ftruncate(fd, huge.size) != 0) {
		close(fd);
		GTEST_SKIP() << "the file system holds no file of " << huge.size << " bytes";
	}
	ASSERT_EQ(pwrite(fd, huge.head.data(), huge.head.size(), 0), (ssize_t)huge.head.size());
	ASSERT_EQ(pwrite(fd, huge.tail.data(), huge.tail.size(), huge.size - huge.tail.size()),
		(ssize_t)huge.tail.size());
	close(fd);

	ChildResult result = ChildProcess::Run(Worker({"load-cost", "app", "set"}), {}, 60000);
	ASSERT_FALSE(result.timedOut) << "the load read the whole file";
	long kilobytes = -1;
	ASSERT_EQ(sscanf(result.out.c_str(), "load Bad data %ld", &kilobytes), 1) << result.out;
	EXPECT_LT(kilobytes, 64 * 1024) << "the load took memory after a length of the file";
	unlink(path.c_str());
}

const off_t kGigabyte = 1024LL * 1024 * 1024;

const HugeCase kHuge[] = {
	{"TwoGigabytesWhoseLengthFitsTheFile", 2 * kGigabyte, Word(2 * kGigabyte - 8) + "VMSG", ""},
	{"FiveGigabytesWithABadHeadAndAHugeOldTrailer", 5 * kGigabyte, Word(12) + "garbage!",
		Word(0xfffffff0) + Word(0) + "PREFJRNL"},
	{"FiveGigabytesWithAHugeOldTrailerThatFits", 5 * kGigabyte, Word(12) + "garbage!",
		Word(0x7ffffff0) + Word(0) + "PREFJRNL"},
};

INSTANTIATE_TEST_SUITE_P(Files, HugeFileThreaded, testing::ValuesIn(kHuge),
	[](const testing::TestParamInfo<HugeCase>& info) { return std::string(info.param.name); });

} // namespace
