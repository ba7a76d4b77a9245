// POSIX errors become negative platform statuses, never positive errnos.
#include "SupportDefs.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <map>

namespace {

// Checks the conversions between POSIX errnos and platform statuses in both directions, and the
// text that strerror_status gives for a status. A table of named pairs fixes the known codes, then
// a walk over the errno range proves that no two errnos share a status. The remaining tests cover
// values that must come through unchanged and codes that need a readable text. The tests share no
// state and can run in any order.
TEST(ErrnoStatus, NamedErrorsMapToTheirPlatformCodes)
{
	const std::pair<int, status_t> cases[] = {
		{ENOENT, B_ENTRY_NOT_FOUND},
		{ENOTDIR, B_NOT_A_DIRECTORY},
		{EBUSY, B_BUSY},
		{EINTR, B_INTERRUPTED},
		{ENOMEM, B_NO_MEMORY},
		{EACCES, B_PERMISSION_DENIED},
		{EINVAL, B_BAD_VALUE},
		{EEXIST, B_FILE_EXISTS},
		{ETIMEDOUT, B_TIMED_OUT},
		{EWOULDBLOCK, B_WOULD_BLOCK},
		{EFBIG, B_FILE_TOO_LARGE},
		{ENOSPC, B_DEVICE_FULL},
		{EROFS, B_READ_ONLY_DEVICE},
		{EIO, B_IO_ERROR},
	};
	for (const auto& [error, status] : cases) {
		// Each pair is checked both ways: a mapping that folded two errnos into one status could
		// pass here but would fail on the way back.
		EXPECT_EQ(status_from_errno(error), status) << "errno " << error;
		EXPECT_EQ(errno_from_status(status), error) << "errno " << error;
	}
}

TEST(ErrnoStatus, EveryErrnoGivesADistinctNegativeStatus)
{
	// The whole range the C library names, the unnamed ones (EDOM,
	// ENOTSOCK, ...) included.
	std::map<status_t, int> seen;
	for (int error = 1; error < 134; error++) {
		status_t status = status_from_errno(error);
		EXPECT_LT(status, 0) << "errno " << error;
		// emplace leaves an existing entry alone, so on a collision `where` points to the earlier
		// errno. If 5 and 7 gave the same status, the message for 7 would name 5 as its partner.
		auto [where, added] = seen.emplace(status, error);
		EXPECT_TRUE(added) << "errno " << error << " and " << where->second << " collide";
		EXPECT_EQ(errno_from_status(status), error) << "errno " << error;
	}
	EXPECT_LT(status_from_errno(EDOM), 0);
	// A catch-all B_ERROR would be negative too, but the errno could not be recovered from it.
	EXPECT_NE(status_from_errno(EDOM), B_ERROR);
}

TEST(ErrnoStatus, SuccessAndStatusesPassThrough)
{
	EXPECT_EQ(status_from_errno(0), B_OK);
	// A value that is already a status stays as it is, so converting a result twice does not
	// change it.
	EXPECT_EQ(status_from_errno(B_BUSY), B_BUSY);
	EXPECT_EQ(errno_from_status(B_OK), 0);
	EXPECT_STREQ(strerror_status(B_ENTRY_NOT_FOUND), "No such file or directory");
	EXPECT_STREQ(strerror_status(status_from_errno(EDOM)), "Numerical argument out of domain");
	// This pins the exact fallback text, which the next test compares against to detect a status
	// without a text.
	EXPECT_STREQ(strerror_status(-123456), "Unknown error");
}

// A user reads these: no status that the platform or the preferences store
// gives may come out as "Unknown error".
TEST(ErrnoStatus, EveryNamedStatusHasATextOfItsOwn)
{
	// clang-format off
	const status_t named[] = {
		B_ERROR, B_NO_MEMORY, B_IO_ERROR, B_PERMISSION_DENIED, B_BAD_INDEX, B_BAD_TYPE,
		B_BAD_VALUE, B_MISMATCHED_VALUES, B_NAME_NOT_FOUND, B_NAME_IN_USE, B_TIMED_OUT,
		B_INTERRUPTED, B_WOULD_BLOCK, B_CANCELED, B_NO_INIT, B_BUSY, B_NOT_ALLOWED,
		B_BAD_DATA, B_DONT_DO_THAT, B_UNSUPPORTED, B_BAD_SEM_ID, B_NO_MORE_SEMS,
		B_BAD_THREAD_ID, B_NO_MORE_THREADS, B_BAD_THREAD_STATE, B_BAD_TEAM_ID,
		B_BAD_IMAGE_ID, B_BAD_ADDRESS, B_NOT_AN_EXECUTABLE, B_MISSING_LIBRARY,
		B_MISSING_SYMBOL, B_BAD_REPLY, B_DUPLICATE_REPLY, B_MESSAGE_TO_SELF, B_BAD_HANDLER,
		B_ALREADY_RUNNING, B_LAUNCH_FAILED, B_FILE_ERROR, B_FILE_EXISTS, B_ENTRY_NOT_FOUND,
		B_NAME_TOO_LONG, B_NOT_A_DIRECTORY, B_DIRECTORY_NOT_EMPTY, B_DEVICE_FULL,
		B_READ_ONLY_DEVICE, B_IS_A_DIRECTORY, B_NO_MORE_FDS, B_CROSS_DEVICE_LINK,
		B_LINK_LIMIT, B_BUSTED_PIPE, B_UNSUPPORTED_OPERATION, B_PARTITION_TOO_SMALL,
		B_FILE_TOO_LARGE,
		// The preferences store's own codes.
		(status_t)0xa0b00000, (status_t)0xa0b00001, (status_t)0xa0b00002,
		(status_t)0xa0b00005,
		// Errors of file calls without a platform name.
		status_from_errno(EDQUOT), status_from_errno(ENFILE),
	};
	// clang-format on
	for (status_t status : named) {
		// Hexadecimal output shows a failing status in the same form as the 0xa0b0.... constants
		// in the table.
		EXPECT_STRNE(strerror_status(status), "Unknown error") << std::hex << status;
	}
	EXPECT_STREQ(strerror_status(B_FILE_TOO_LARGE), "File too large");
}

} // namespace
