#include "ImageRegistry.h"

#include "Directory.h"
#include "Errors.h"
#include "FindDirectory.h"
#include "Path.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An entry holds one path and a line feed; anything longer is no entry.
constexpr size_t kMaxEntrySize = B_PATH_NAME_LENGTH + 1;
constexpr size_t kMaxNameLength = 255;

bool
IsKeptAsItIs(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
		|| c == '+' || c == '.';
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

// Reads an entry file; B_ENTRY_NOT_FOUND when there is none, B_BAD_DATA when
// it is not a regular file holding one absolute path.
status_t
ReadEntry(const std::string& file, std::string* imagePath)
{
	int fd = Retry([&] { return open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); });
	if (fd < 0) {
		if (errno == ENOENT || errno == ENOTDIR)
			return B_ENTRY_NOT_FOUND;
		// A link (ELOOP) is no entry of ours.
		return errno == ELOOP ? B_BAD_DATA : status_from_errno(errno);
	}
	status_t status = B_OK;
	std::string text;
	struct stat info;
	if (fstat(fd, &info) != 0)
		status = status_from_errno(errno);
	else if (!S_ISREG(info.st_mode) || (size_t)info.st_size > kMaxEntrySize)
		status = B_BAD_DATA;
	else {
		char buffer[kMaxEntrySize + 1];
		size_t got = 0;
		while (status == B_OK && got < sizeof(buffer)) {
			ssize_t n = Retry([&] { return read(fd, buffer + got, sizeof(buffer) - got); });
			if (n < 0)
				status = status_from_errno(errno);
			else if (n == 0)
				break;
			else
				got += (size_t)n;
		}
		if (status == B_OK && got > kMaxEntrySize)
			status = B_BAD_DATA;
		text.assign(buffer, status == B_OK ? got : 0);
	}
	close(fd);
	if (status != B_OK)
		return status;
	if (!text.empty() && text.back() == '\n')
		text.pop_back();
	if (text.empty() || text[0] != '/' || text.find('\0') != std::string::npos
		|| text.find('\n') != std::string::npos)
		return B_BAD_DATA;
	*imagePath = text;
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
	std::string existing;
	if (ReadEntry(file, &existing) == B_OK && existing == imagePath)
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
	std::string list = value != nullptr && value[0] != '\0' ? value
		: "/usr/local/share:/usr/share";
	std::vector<std::string> directories;
	size_t start = 0;
	while (start <= list.size()) {
		size_t end = list.find(':', start);
		if (end == std::string::npos)
			end = list.size();
		// Relative elements are not valid there and are passed over.
		if (end > start && list[start] == '/')
			directories.push_back(list.substr(start, end - start) + "/" + kSubdirectory);
		start = end + 1;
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
ImageRegistry::Find(const char* signature, std::string* imagePath, std::string* reason)
{
	std::string ignored;
	if (reason == nullptr)
		reason = &ignored;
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

	for (const std::string& directory : directories) {
		std::string file = directory + "/" + name;
		std::string found;
		status = ReadEntry(file, &found);
		if (status == B_ENTRY_NOT_FOUND)
			continue;
		if (status != B_OK) {
			*reason = "its registry entry " + file
				+ " is not a regular file holding an absolute path";
			return B_BAD_DATA;
		}
		if (CheckImage(found.c_str()) != B_OK) {
			*reason = "the image " + found + " that " + file
				+ " names is missing or not a regular file";
			return B_BAD_TYPE;
		}
		*imagePath = found;
		return B_OK;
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
	if (mainAddress == nullptr || dladdr(mainAddress, &info) == 0 || info.dli_fname == nullptr
		|| info.dli_fname[0] == '\0')
		return B_UNSUPPORTED;
	struct stat image, executable;
	if (stat(info.dli_fname, &image) != 0 || stat("/proc/self/exe", &executable) != 0)
		return B_UNSUPPORTED;
	if (image.st_dev == executable.st_dev && image.st_ino == executable.st_ino)
		return B_UNSUPPORTED;
	char* resolved = realpath(info.dli_fname, nullptr);
	if (resolved == nullptr)
		return B_UNSUPPORTED;
	status_t status = Register(signature, resolved);
	free(resolved);
	return status;
}
