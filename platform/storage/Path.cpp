#include "Path.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

// A copy of text on the heap, or nullptr.
char*
Copy(const std::string& text)
{
	char* copy = static_cast<char*>(malloc(text.size() + 1));
	if (copy != nullptr)
		memcpy(copy, text.c_str(), text.size() + 1);
	return copy;
}

// Drops trailing slashes, keeping a lone "/".
void
TrimTrailingSlashes(std::string& path)
{
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();
}

// Resolves ".", ".." and repeated slashes without looking at the file
// system; ".." at the root stays at the root.
std::string
Normalized(const std::string& path)
{
	std::string result;
	size_t start = 0;
	while (start <= path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string::npos)
			end = path.size();
		std::string component = path.substr(start, end - start);
		if (component == "..") {
			size_t slash = result.rfind('/');
			result.erase(slash == std::string::npos ? 0 : slash);
		} else if (!component.empty() && component != ".") {
			result += '/';
			result += component;
		}
		start = end + 1;
	}
	return result.empty() ? "/" : result;
}

} // namespace

BPath::BPath() = default;

BPath::BPath(const char* path, const char* leaf, bool normalize)
{
	SetTo(path, leaf, normalize);
}

BPath::BPath(const BPath& other)
{
	*this = other;
}

BPath&
BPath::operator=(const BPath& other)
{
	if (this == &other)
		return *this;
	Unset();
	fStatus = other.fStatus;
	if (other.fName != nullptr) {
		fName = strdup(other.fName);
		if (fName == nullptr)
			fStatus = B_NO_MEMORY;
	}
	return *this;
}

BPath::~BPath()
{
	free(fName);
}

status_t
BPath::InitCheck() const
{
	return fStatus;
}

status_t
BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	// The new path is built before the old one goes, since path may point
	// into it.
	char* built = nullptr;
	status_t status = Build(path, leaf, normalize, &built);
	Unset();
	fName = built;
	fStatus = status;
	return status;
}

status_t
BPath::Build(const char* path, const char* leaf, bool normalize, char** built)
{
	*built = nullptr;
	if (path == nullptr || path[0] == '\0' || (leaf != nullptr && leaf[0] == '/'))
		return B_BAD_VALUE;

	// Every operation on the std::string below may run out of memory.
	try {
		std::string full;
		if (path[0] != '/') {
			char* directory = getcwd(nullptr, 0);
			if (directory == nullptr)
				return status_from_errno(errno);
			full = directory;
			free(directory);
			full += '/';
		}
		full += path;
		if (leaf != nullptr && leaf[0] != '\0') {
			if (full.back() != '/')
				full += '/';
			full += leaf;
		}
		if (normalize)
			full = Normalized(full);
		TrimTrailingSlashes(full);
		*built = Copy(full);
	} catch (const std::bad_alloc&) {
	}
	return *built != nullptr ? B_OK : B_NO_MEMORY;
}

void
BPath::Unset()
{
	free(fName);
	fName = nullptr;
	fStatus = B_NO_INIT;
}

status_t
BPath::Append(const char* path, bool normalize)
{
	if (fStatus != B_OK)
		return fStatus;
	if (path == nullptr || path[0] == '/')
		return B_BAD_VALUE;
	if (path[0] == '\0')
		return B_OK;
	// On failure the path stays as it was.
	char* built = nullptr;
	status_t status = Build(fName, path, normalize, &built);
	if (status == B_OK) {
		free(fName);
		fName = built;
	}
	return status;
}

const char*
BPath::Path() const
{
	return fName;
}

const char*
BPath::Leaf() const
{
	if (fName == nullptr)
		return nullptr;
	return strrchr(fName, '/') + 1;
}

status_t
BPath::GetParent(BPath* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (strcmp(fName, "/") == 0)
		return B_ENTRY_NOT_FOUND;
	// The parent of "/name" is "/"; of anything longer, what comes before
	// the last slash.
	size_t length = size_t(strrchr(fName, '/') - fName);
	char* built = strndup(fName, length == 0 ? 1 : length);
	parent->Unset();
	parent->fName = built;
	return parent->fStatus = built != nullptr ? B_OK : B_NO_MEMORY;
}

bool
BPath::operator==(const BPath& other) const
{
	return *this == other.fName;
}

bool
BPath::operator==(const char* path) const
{
	if (fName == nullptr || path == nullptr)
		return fName == path;
	return strcmp(fName, path) == 0;
}
