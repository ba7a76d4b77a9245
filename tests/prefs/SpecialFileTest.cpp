// Only regular files are set files: a FIFO, a socket or a device in the
// place of a set's file is refused at once, by every call that would open
// it, whoever the caller is and whatever it may write, and is left as it
// is. Each case runs in a worker process, as this process's user and, when
// that is root, as nobody, with a bound on its time.
#include "PrefsTest.h"
#include "ChildProcess.h"

#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

enum class Kind { kFifo, kReadOnlyFifo, kSocket, kNullDevice, kZeroDevice };

struct SpecialCase {
	const char* name;
	Kind kind;
	bool asNobody;
};

class SpecialFileThreaded : public PrefsTest, public testing::WithParamInterface<SpecialCase> {
protected:
	// Puts the special file in the place of the set's file, in a directory
	// that anyone may use.
	void MakeSpecial(Kind kind, const std::string& path)
	{
		for (const std::string& dir :
			{fConfig.Root(), fConfig.UserSettings(), fConfig.AppDir("app")}) {
			mkdir(dir.c_str(), 0777);
			ASSERT_EQ(chmod(dir.c_str(), 0777), 0) << dir;
		}
		switch (kind) {
			case Kind::kFifo:
				ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
				ASSERT_EQ(chmod(path.c_str(), 0666), 0);
				break;
			case Kind::kReadOnlyFifo:
				ASSERT_EQ(mkfifo(path.c_str(), 0444), 0);
				break;
			case Kind::kSocket: {
				fSocket = socket(AF_UNIX, SOCK_STREAM, 0);
				ASSERT_GE(fSocket, 0);
				struct sockaddr_un address = {};
				address.sun_family = AF_UNIX;
				ASSERT_LT(path.size(), sizeof(address.sun_path));
				strcpy(address.sun_path, path.c_str());
				ASSERT_EQ(bind(fSocket, (struct sockaddr*)&address, sizeof(address)), 0);
				break;
			}
			case Kind::kNullDevice:
				ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
				break;
			case Kind::kZeroDevice:
				ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
				break;
		}
	}

	void TearDown() override
	{
		if (fSocket >= 0)
			close(fSocket);
		PrefsTest::TearDown();
	}

	int fSocket = -1;
};

TEST_P(SpecialFileThreaded, IsRefusedAtOnceAndLeftAsItIs)
{
	const SpecialCase& special = GetParam();
	if (special.asNobody && geteuid() != 0)
		GTEST_SKIP() << "running as another user needs root";
	const std::string path = fConfig.SetPath("app", "set");
	MakeSpecial(special.kind, path);
	if (HasFatalFailure())
		return;
	struct stat before;
	ASSERT_EQ(lstat(path.c_str(), &before), 0);

	std::vector<std::string> arguments = {"special", "app", "set"};
	if (special.asNobody)
		arguments.insert(arguments.begin(), "as-nobody");
	ChildResult result = ChildProcess::Run(Worker(arguments), {}, 20000);
	ASSERT_FALSE(result.timedOut) << "a call waited on the special file";
	EXPECT_EQ(result.exitCode, 0) << result.out << result.err;

	std::map<std::string, std::string> lines;
	std::istringstream out(result.out);
	for (std::string line; std::getline(out, line);) {
		for (const char* key : {"load existing", "load", "reload", "save", "begin", "remove"}) {
			if (line.rfind(std::string(key) + " ", 0) == 0 && lines.count(key) == 0) {
				lines[key] = line.substr(strlen(key) + 1);
				break;
			}
		}
	}
	const std::string refused = "Operation not allowed";
	for (const char* key : {"load", "load existing", "reload", "save", "begin", "remove"})
		EXPECT_EQ(lines[key], refused) << key;

	struct stat after;
	ASSERT_EQ(lstat(path.c_str(), &after), 0);
	EXPECT_EQ(after.st_mode, before.st_mode);
	EXPECT_EQ(after.st_ino, before.st_ino);
	struct stat fifo;
	ASSERT_EQ(lstat((path + ".ok").c_str(), &fifo), 0);
	EXPECT_TRUE(S_ISFIFO(fifo.st_mode)) << "the removal deleted the FIFO";
}

const SpecialCase kSpecials[] = {
	{"Fifo", Kind::kFifo, false},
	{"FifoAsNobody", Kind::kFifo, true},
	{"ReadOnlyFifoAsNobody", Kind::kReadOnlyFifo, true},
	{"Socket", Kind::kSocket, false},
	{"SocketAsNobody", Kind::kSocket, true},
	{"LinkToNullDevice", Kind::kNullDevice, false},
	{"LinkToZeroDeviceAsNobody", Kind::kZeroDevice, true},
};

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFileThreaded, testing::ValuesIn(kSpecials),
	[](const testing::TestParamInfo<SpecialCase>& info) { return std::string(info.param.name); });

} // namespace
