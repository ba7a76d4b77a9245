// The node lock: exclusive between descriptors, in one process and across
// processes, and gone with the descriptor.
#include "OS.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// Checks who may hold the node lock on one temporary file. Tests open the file several times to
// get rival descriptors, and LockInChild tries the same from a forked process, passing the status
// back through a pipe. The file exists for one test and carries the process id in its name, so
// parallel runs stay apart.
class NodeLock : public testing::Test {
protected:
	void SetUp() override
	{
		fPath = testing::TempDir() + "/node-lock-" + std::to_string(getpid());
		int fd = open(fPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
		ASSERT_GE(fd, 0);
		close(fd);
	}

	void TearDown() override { unlink(fPath.c_str()); }

	int Open() const { return open(fPath.c_str(), O_RDWR); }

	// What _klock_node_ gives to a fresh descriptor in a child process.
	status_t LockInChild() const
	{
		// A pipe carries the whole status; an exit code would keep only its low eight bits.
		int channel[2];
		if (pipe(channel) != 0)
			return B_ERROR;
		pid_t child = fork();
		if (child == 0) {
			close(channel[0]);
			// The file is opened anew because an inherited descriptor would share the parent's
			// open file description.
			int fd = Open();
			status_t result = fd >= 0 ? _klock_node_(fd) : B_ERROR;
			(void)!write(channel[1], &result, sizeof(result));
			// _exit skips the exit handlers and buffered output that the child copied from the
			// test program.
			_exit(0);
		}
		// With the parent's write end closed, read sees the end of the pipe if the child dies
		// before writing, instead of blocking.
		close(channel[1]);
		status_t result = B_ERROR;
		if (child < 0 || read(channel[0], &result, sizeof(result)) != sizeof(result))
			result = B_ERROR;
		close(channel[0]);
		if (child > 0)
			waitpid(child, nullptr, 0);
		return result;
	}

	std::string fPath;
};

TEST_F(NodeLock, ASecondDescriptorInTheSameProcessIsRefused)
{
	int first = Open();
	int second = Open();
	ASSERT_EQ(_klock_node_(first), B_OK);
	EXPECT_EQ(_klock_node_(second), B_BUSY);

	close(first);
	EXPECT_EQ(_klock_node_(second), B_OK);
	close(second);
}

TEST_F(NodeLock, AChildProcessIsRefusedUntilTheDescriptorCloses)
{
	int fd = Open();
	ASSERT_EQ(_klock_node_(fd), B_OK);
	EXPECT_EQ(LockInChild(), B_BUSY);

	close(fd);
	EXPECT_EQ(LockInChild(), B_OK);
}

TEST_F(NodeLock, ClosingAnotherDescriptorOfTheFileKeepsTheLock)
{
	int locked = Open();
	ASSERT_EQ(_klock_node_(locked), B_OK);
	// POSIX record locks would be lost here, since closing any descriptor of a file drops the
	// process's locks on it.
	close(Open());
	EXPECT_EQ(LockInChild(), B_BUSY);
	close(locked);
}

TEST_F(NodeLock, UnlockingLetsAnotherDescriptorIn)
{
	int first = Open();
	int second = Open();
	ASSERT_EQ(_klock_node_(first), B_OK);
	EXPECT_EQ(_kunlock_node_(first), B_OK);
	// first is still open, so it is the unlock and not a close that lets second in.
	EXPECT_EQ(_klock_node_(second), B_OK);
	close(first);
	close(second);
}

TEST_F(NodeLock, ABadDescriptorGivesANegativeStatus)
{
	EXPECT_LT(_klock_node_(-1), 0);
	EXPECT_LT(_kunlock_node_(-1), 0);
}

} // namespace
