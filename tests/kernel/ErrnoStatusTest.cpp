// POSIX errors become negative platform statuses, never positive errnos.
#include "SupportDefs.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <map>

namespace {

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
	};
	for (const auto& [error, status] : cases) {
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
		auto [where, added] = seen.emplace(status, error);
		EXPECT_TRUE(added) << "errno " << error << " and " << where->second << " collide";
		EXPECT_EQ(errno_from_status(status), error) << "errno " << error;
	}
	EXPECT_LT(status_from_errno(EDOM), 0);
	EXPECT_NE(status_from_errno(EDOM), B_ERROR);
}

TEST(ErrnoStatus, SuccessAndStatusesPassThrough)
{
	EXPECT_EQ(status_from_errno(0), B_OK);
	EXPECT_EQ(status_from_errno(B_BUSY), B_BUSY);
	EXPECT_EQ(errno_from_status(B_OK), 0);
	EXPECT_STREQ(strerror_status(B_ENTRY_NOT_FOUND), "No such file or directory");
	EXPECT_STREQ(strerror_status(status_from_errno(EDOM)), "Numerical argument out of domain");
	EXPECT_STREQ(strerror_status(-123456), "Unknown error");
}

} // namespace
