#include "ImageRegistry.h"

#include "Directory.h"
#include "Errors.h"
#include "FindDirectory.h"
#include "Path.h"
#include "SearchPath.h"

#include <dlfcn.h>
#include <link.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// An entry holds one path and a line feed; anything longer is no entry.
constexpr size_t kMaxEntrySize = B_PATH_NAME_LENGTH + 1;
constexpr size_t kMaxNameLength = 255;

bool
IsKeptAsItIs(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '+'
		|| c == '.';
}

// Retries a call that a signal interrupted.
template<typename Call>
auto
Retry(Call call)
{
	decltype(call()) result;
	do {
		result = call();
	} while (result < 0 && errno == EINTR);
	return result;
}

// B_OK when path names a regular file (links followed).
status_t
CheckImage(const char* path)
{
	struct stat info;
	if (stat(path, &info) != 0)
		return errno == ENOENT || errno == ENOTDIR ? B_ENTRY_NOT_FOUND : status_from_errno(errno);
	return S_ISREG(info.st_mode) ? B_OK : B_BAD_TYPE;
}

// What makes a file or directory unfit to be believed, the rules of ssh's
// StrictModes: anyone but the user or root owns it, or group or others may
// write to it. Empty when it is fit.
std::string
UnsafeOwnership(const struct stat& info, const char* what)
{
	if (info.st_uid != geteuid() && info.st_uid != 0)
		return std::string("is ") + what + " owned by uid " + std::to_string(info.st_uid)
			+ ", neither the user nor root";
	if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
		return std::string("is ") + what + " that group or others may write to";
	return "";
}

// Reads an entry file: B_ENTRY_NOT_FOUND when there is none; B_BAD_DATA when
// it is a link, not a regular file or holds no single absolute path;
// B_NOT_ALLOWED when its ownership or mode is unsafe; *why then says which.
// A FIFO or a device is never waited on.
status_t
ReadEntry(const std::string& file, std::string* imagePath, std::string* why)
{
	int fd = Retry([&] {
		return open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	});
	if (fd < 0) {
		if (errno == ENOENT || errno == ENOTDIR)
			return B_ENTRY_NOT_FOUND;
		if (errno == ELOOP) {
			*why = "is a link";
			return B_BAD_DATA;
		}
		*why = std::string("cannot be opened: ") + strerror(errno);
		return status_from_errno(errno);
	}
	status_t status = B_OK;
	std::string text;
	struct stat info;
	if (fstat(fd, &info) != 0) {
		status = status_from_errno(errno);
		*why = std::string("cannot be looked at: ") + strerror(errno);
	} else if (!S_ISREG(info.st_mode)) {
		status = B_BAD_DATA;
		*why = "is not a regular file";
	} else if (std::string unsafe = UnsafeOwnership(info, "a file"); !unsafe.empty()) {
		status = B_NOT_ALLOWED;
		*why = unsafe;
	} else if ((size_t)info.st_size > kMaxEntrySize) {
		status = B_BAD_DATA;
	} else {
		char buffer[kMaxEntrySize + 1];
		size_t got = 0;
		while (status == B_OK && got < sizeof(buffer)) {
			ssize_t n = Retry([&] { return read(fd, buffer + got, sizeof(buffer) - got); });
			if (n < 0) {
				status = status_from_errno(errno);
				*why = std::string("cannot be read: ") + strerror(errno);
			} else if (n == 0) {
				break;
			} else {
				got += (size_t)n;
			}
		}
		if (status == B_OK && got > kMaxEntrySize)
			status = B_BAD_DATA;
		text.assign(buffer, status == B_OK ? got : 0);
	}
	close(fd);
	if (status == B_OK) {
		if (!text.empty() && text.back() == '\n')
			text.pop_back();
		if (text.empty() || text[0] != '/' || text.find('\0') != std::string::npos
			|| text.find('\n') != std::string::npos)
			status = B_BAD_DATA;
	}
	if (status == B_BAD_DATA && why->empty())
		*why = "does not hold one absolute path";
	if (status == B_OK)
		*imagePath = text;
	return status;
}

// Whether an image may be loaded: the file it names, all links resolved, is
// a regular file and it and its directory are fit to be believed. Gives the
// resolved path, which is the one to load: a link cannot be turned
// elsewhere between the check and the load. B_BAD_TYPE when the image is
// missing or not a regular file, B_NOT_ALLOWED when it or its directory is
// unsafe; *why then says which.
status_t
CheckLoadableImage(const std::string& path, std::string* resolved, std::string* why)
{
	char* real = realpath(path.c_str(), nullptr);
	struct stat info;
	if (real == nullptr || lstat(real, &info) != 0 || !S_ISREG(info.st_mode)) {
		free(real);
		*why = "is missing or not a regular file";
		return B_BAD_TYPE;
	}
	std::string image = real;
	free(real);
	std::string unsafe = UnsafeOwnership(info, "a file");
	if (unsafe.empty()) {
		std::string directory = image.substr(0, std::max<size_t>(image.rfind('/'), 1));
		struct stat parent;
		if (stat(directory.c_str(), &parent) != 0)
			unsafe = "lies in a directory that cannot be looked at";
		else if (std::string unsafeParent = UnsafeOwnership(parent, "a directory");
				 !unsafeParent.empty())
			unsafe = "lies in " + directory + ", which " + unsafeParent;
	}
	if (!unsafe.empty()) {
		*why = unsafe;
		return B_NOT_ALLOWED;
	}
	*resolved = image;
	return B_OK;
}

std::string
EntryText(const char* imagePath)
{
	return std::string(imagePath) + "\n";
}

// Writes the entry file through a new file renamed into place.
status_t
WriteEntry(const std::string& directory, const std::string& name, const char* imagePath)
{
	std::string file = directory + "/" + name;
	std::string existing, why;
	if (ReadEntry(file, &existing, &why) == B_OK && existing == imagePath)
		return B_OK;

	std::string text = EntryText(imagePath);
	// A file of its own for each writer, so that two writers never mix.
	std::string temporary = directory + "/." + name + ".XXXXXX";
	int fd = mkostemp(temporary.data(), O_CLOEXEC);
	if (fd < 0)
		return status_from_errno(errno);
	if (fchmod(fd, 0644) != 0) {
		status_t failed = status_from_errno(errno);
		close(fd);
		unlink(temporary.c_str());
		return failed;
	}
	status_t status = B_OK;
	size_t written = 0;
	while (status == B_OK && written < text.size()) {
		ssize_t n = Retry([&] { return write(fd, text.data() + written, text.size() - written); });
		if (n < 0)
			status = status_from_errno(errno);
		else
			written += (size_t)n;
	}
	if (close(fd) != 0 && status == B_OK)
		status = status_from_errno(errno);
	if (status == B_OK && rename(temporary.c_str(), file.c_str()) != 0)
		status = status_from_errno(errno);
	if (status != B_OK)
		unlink(temporary.c_str());
	return status;
}

status_t
CheckRegistration(const char* signature, const char* imagePath, const char* stagingRoot,
	std::string* name)
{
	if (imagePath == nullptr || imagePath[0] != '/')
		return B_BAD_VALUE;
	if (strlen(imagePath) >= B_PATH_NAME_LENGTH || strchr(imagePath, '\n') != nullptr)
		return B_BAD_VALUE;
	status_t status = ImageRegistry::EntryName(signature, name);
	if (status != B_OK)
		return status;
	std::string staged = std::string(stagingRoot != nullptr ? stagingRoot : "") + imagePath;
	return CheckImage(staged.c_str());
}

} // namespace

status_t
ImageRegistry::EntryName(const char* signature, std::string* name)
{
	if (signature == nullptr || signature[0] == '\0' || name == nullptr)
		return B_BAD_VALUE;
	static const char kHex[] = "0123456789ABCDEF";
	std::string built;
	for (const char* p = signature; *p != '\0'; p++) {
		char c = *p;
		if (c >= 'A' && c <= 'Z')
			c = (char)(c - 'A' + 'a');
		if (IsKeptAsItIs(c) && !(c == '.' && p == signature)) {
			built += c;
		} else {
			unsigned char byte = (unsigned char)c;
			built += '%';
			built += kHex[byte >> 4];
			built += kHex[byte & 0xf];
		}
		if (built.size() > kMaxNameLength)
			return B_NAME_TOO_LONG;
	}
	*name = built;
	return B_OK;
}

status_t
ImageRegistry::UserDirectory(std::string* directory)
{
	BPath path;
	status_t status = find_directory(B_USER_DATA_DIRECTORY, &path);
	if (status != B_OK)
		return status;
	*directory = std::string(path.Path()) + "/" + kSubdirectory;
	return B_OK;
}

std::vector<std::string>
ImageRegistry::InstalledDirectories()
{
	const char* value = getenv("XDG_DATA_DIRS");
	SearchPath list(value != nullptr && value[0] != '\0' ? value : "/usr/local/share:/usr/share");
	std::vector<std::string> directories;
	SearchPath::Element element;
	while (list.GetNext(&element)) {
		// Relative elements are not valid there and are passed over.
		if (element.fKind == SearchPath::kAbsolute)
			directories.push_back(std::string(element.fText) + "/" + kSubdirectory);
	}
	return directories;
}

status_t
ImageRegistry::Register(const char* signature, const char* imagePath)
{
	std::string directory;
	status_t status = UserDirectory(&directory);
	if (status != B_OK)
		return status;
	return RegisterIn(directory.c_str(), signature, imagePath);
}

status_t
ImageRegistry::RegisterIn(const char* directory, const char* signature, const char* imagePath,
	const char* stagingRoot)
{
	if (directory == nullptr || directory[0] != '/')
		return B_BAD_VALUE;
	std::string name;
	status_t status = CheckRegistration(signature, imagePath, stagingRoot, &name);
	if (status != B_OK)
		return status;
	status = create_directory(directory, 0755);
	if (status != B_OK)
		return status;
	return WriteEntry(directory, name, imagePath);
}

status_t
ImageRegistry::Find(const char* signature, std::string* imagePath, std::string* reason,
	std::vector<std::string>* skipped)
{
	std::string ignored;
	if (reason == nullptr)
		reason = &ignored;
	std::vector<std::string> passedOver;
	if (skipped == nullptr)
		skipped = &passedOver;
	skipped->clear();
	std::string name;
	status_t status = EntryName(signature, &name);
	if (status != B_OK) {
		*reason = "the signature cannot name a registry entry";
		return status;
	}

	std::vector<std::string> directories;
	std::string user;
	if (UserDirectory(&user) == B_OK)
		directories.push_back(user);
	for (const std::string& installed : InstalledDirectories())
		directories.push_back(installed);

	// An entry or an image that cannot be believed is passed over, and the
	// next registry is tried: a stale or tampered entry of the user's never
	// hides a sound installed one.
	status_t firstFailure = B_OK;
	for (const std::string& directory : directories) {
		std::string file = directory + "/" + name;
		std::string found, why;
		status = ReadEntry(file, &found, &why);
		if (status == B_ENTRY_NOT_FOUND)
			continue;
		std::string resolved;
		if (status == B_OK) {
			status = CheckLoadableImage(found, &resolved, &why);
			if (status != B_OK)
				why = "names the image " + found + ", which " + why;
		}
		if (status != B_OK) {
			skipped->push_back("the registry entry " + file + " " + why);
			if (firstFailure == B_OK)
				firstFailure = status;
			continue;
		}
		*imagePath = resolved;
		return B_OK;
	}
	if (!skipped->empty()) {
		*reason = "";
		for (const std::string& line : *skipped)
			*reason += (reason->empty() ? "" : "; ") + line;
		return firstFailure;
	}
	*reason = "no image is registered for it";
	if (!user.empty())
		*reason += " (looked in " + user + " and the installed registries)";
	return B_ENTRY_NOT_FOUND;
}

status_t
ImageRegistry::RegisterRunningProgram(const char* signature)
{
	// The dynamic linker finds main() where the program defines it: in the
	// executable, or in the program's image that the executable is linked
	// to and only starts.
	void* mainAddress = dlsym(RTLD_DEFAULT, "main");
	Dl_info info;
	link_map* mainObject = nullptr;
	if (mainAddress == nullptr
		|| dladdr1(mainAddress, &info, (void**)&mainObject, RTLD_DL_LINKMAP) == 0
		|| mainObject == nullptr || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
		return B_UNSUPPORTED;
	void* program = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
	link_map* executable = nullptr;
	bool inExecutable = program == nullptr || dlinfo(program, RTLD_DI_LINKMAP, &executable) != 0
		|| executable == mainObject;
	if (program != nullptr)
		dlclose(program);
	if (inExecutable)
		return B_UNSUPPORTED;

	// Nothing is written while the user's entry names this very image, the
	// case at nearly every start: the entry is read, and the image it
	// names is looked at once (twice when the linker found it under
	// another path than the entry's).
	std::string directory, name, registered, why;
	struct stat named, running;
	if (UserDirectory(&directory) == B_OK && EntryName(signature, &name) == B_OK
		&& ReadEntry(directory + "/" + name, &registered, &why) == B_OK
		&& stat(registered.c_str(), &named) == 0 && S_ISREG(named.st_mode)
		&& (registered == info.dli_fname
			|| (stat(info.dli_fname, &running) == 0 && running.st_dev == named.st_dev
				&& running.st_ino == named.st_ino)))
		return B_OK;

	char* resolved = realpath(info.dli_fname, nullptr);
	if (resolved == nullptr)
		return B_UNSUPPORTED;
	status_t status = Register(signature, resolved);
	free(resolved);
	return status;
}
