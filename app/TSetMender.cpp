#include "TSetMender.h"

#include <Errors.h>
#include <FindDirectory.h>
#include <Path.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How often a file found changed between the look and the lock is looked at
// again before it is left as it is.
constexpr int kAttempts = 3;

// Whether two looks at a file saw the same file with the same bytes: every
// write changes its size or its times.
bool
same_file(const struct stat& before, const struct stat& now)
{
	return before.st_dev == now.st_dev && before.st_ino == now.st_ino
		&& before.st_size == now.st_size && before.st_mtim.tv_sec == now.st_mtim.tv_sec
		&& before.st_mtim.tv_nsec == now.st_mtim.tv_nsec
		&& before.st_ctim.tv_sec == now.st_ctim.tv_sec
		&& before.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

std::string
errno_text(int error)
{
	return strerror_status(status_from_errno(error));
}

ssize_t
write_all(int fd, const char* data, size_t size)
{
	size_t done = 0;
	while (done < size) {
		ssize_t wrote = write(fd, data + done, size - done);
		if (wrote < 0 && errno == EINTR)
			continue;
		if (wrote <= 0)
			return -1;
		done += (size_t)wrote;
	}
	return (ssize_t)done;
}

// Copies the file's bytes into the descriptor, made durable; the error's
// errno, or 0.
int
copy_into(const std::string& path, int to)
{
	int from;
	do {
		from = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
	} while (from < 0 && errno == EINTR);
	if (from < 0)
		return errno;
	int error = 0;
	char buffer[65536];
	for (;;) {
		ssize_t got = read(from, buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			error = errno;
			break;
		}
		if (got == 0)
			break;
		if (write_all(to, buffer, (size_t)got) < 0) {
			error = errno != 0 ? errno : EIO;
			break;
		}
	}
	close(from);
	if (error == 0 && fsync(to) != 0)
		error = errno;
	return error;
}

// Copies the file to the first free name beside it; the name, or empty with
// the problem.
std::string
copy_aside(const std::string& path, const struct stat& info, std::string* problem)
{
	for (int number = 0; number < TSetMender::kMaxAsideNames; number++) {
		std::string aside = path + ".damaged";
		if (number > 0)
			aside += "." + std::to_string(number);
		int fd;
		do {
			fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
		} while (fd < 0 && errno == EINTR);
		if (fd < 0 && errno == EEXIST)
			continue;
		if (fd < 0) {
			*problem = "cannot make " + aside + ": " + errno_text(errno);
			return "";
		}
		int error = copy_into(path, fd);
		if (error == 0 && fchmod(fd, info.st_mode & 07777) != 0)
			error = errno;
		if (close(fd) != 0 && error == 0)
			error = errno;
		if (error != 0) {
			unlink(aside.c_str());
			*problem = "cannot copy it to " + aside + ": " + errno_text(error);
			return "";
		}
		return aside;
	}
	*problem = "every name from " + path + ".damaged to " + path + ".damaged."
		+ std::to_string(TSetMender::kMaxAsideNames - 1) + " is taken";
	return "";
}

enum class Step {
	kDone,  // the outcome and status stand
	kAgain, // the file changed meanwhile: look again
};

// One look, lock and move. With the set's file damaged as seen, moves it
// aside inside a transaction on the damaged set.
Step
move_aside(_PREFHandle* handle, const char* setName, bool user, const std::string& path,
	_PREFSet** set, TSetMender::Outcome* outcome, status_t* status)
{
	struct stat seen;
	bool regular = lstat(path.c_str(), &seen) == 0 && S_ISREG(seen.st_mode);
	_PREFSet* damaged = nullptr;
	*status = PREFLoadSetEtc(handle, setName, user, PREF_LOAD_EXISTING | PREF_LOAD_DAMAGED,
		&damaged);
	if (*status == B_UNSUPPORTED) {
		// An external add-on serves the store; what it calls damaged is its
		// own, and so are its files.
		outcome->ownCode = false;
		*status = B_BAD_DATA;
		return Step::kDone;
	}
	if (*status == B_ENTRY_NOT_FOUND) {
		// Removed meanwhile: the set starts afresh.
		*status = PREFLoadSet(handle, setName, user, set);
		return Step::kDone;
	}
	if (*status != B_OK)
		return Step::kDone;
	// A set loaded damaged cannot be read again (B_BAD_DATA); a sound one
	// can, and is the set: another process mended the file meanwhile, or
	// moved it aside and a begin of this one's made it anew, empty (a file
	// that holds no set yet, which a reload calls B_ERROR).
	status_t reloaded = PREFReloadSet(damaged);
	if (reloaded == B_OK || reloaded == B_ERROR) {
		*set = damaged;
		*status = B_OK;
		return Step::kDone;
	}
	*status = B_BAD_DATA;
	if (!regular) {
		outcome->problem = "it is not a regular file";
		PREFDisposeSet(&damaged);
		return Step::kDone;
	}

	_PREFTransaction* transaction = nullptr;
	status_t locked = PREFBeginTransaction(damaged, &transaction);
	if (locked != B_OK) {
		outcome->problem = std::string("cannot lock it: ") + strerror_status(locked);
		PREFDisposeSet(&damaged);
		return Step::kDone;
	}
	struct stat now;
	Step step = Step::kDone;
	if (lstat(path.c_str(), &now) != 0 || !same_file(seen, now)) {
		step = Step::kAgain;
	} else {
		std::string aside = copy_aside(path, seen, &outcome->problem);
		if (!aside.empty() && unlink(path.c_str()) != 0) {
			outcome->problem = "cannot remove it: " + errno_text(errno);
			unlink(aside.c_str());
			aside.clear();
		}
		if (!aside.empty()) {
			outcome->damagedPath = path;
			outcome->asidePath = aside;
		}
	}
	PREFEndTransaction(transaction);
	PREFDisposeSet(&damaged);
	if (outcome->Mended())
		*status = PREFLoadSet(handle, setName, user, set);
	return step;
}

} // namespace

std::string
TSetMender::SetPath(const char* appName, const char* setName, bool user)
{
	BPath base;
	if (find_directory(user ? B_USER_SETTINGS_DIRECTORY : B_COMMON_SETTINGS_DIRECTORY, &base,
			false)
			!= B_OK
		|| base.Path() == nullptr)
		return "";
	return std::string(base.Path()) + "/_LP_" + appName + (user ? "" : "/(libprefs common)") + "/"
		+ setName;
}

status_t
TSetMender::Load(_PREFHandle* handle, const char* appName, const char* setName, bool user,
	_PREFSet** set, Outcome* outcome)
{
	*outcome = Outcome();
	*set = nullptr;
	status_t status = PREFLoadSet(handle, setName, user, set);
	if (status != B_BAD_DATA)
		return status;
	std::string path = SetPath(appName, setName, user);
	if (path.empty())
		return status;
	for (int attempt = 0; attempt < kAttempts; attempt++) {
		if (move_aside(handle, setName, user, path, set, outcome, &status) == Step::kDone)
			return status;
	}
	outcome->problem = "it kept changing while it was looked at";
	return B_BAD_DATA;
}
