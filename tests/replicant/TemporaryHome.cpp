/*
 * Builds a throwaway directory tree for a test and can point this process's environment at it. The
 * constructor makes the root and its subdirectories; Use() records each old value before replacing
 * it, and the destructor works back through that record before deleting the tree. An empty fRoot
 * marks a failed creation, and nothing is then deleted.
 */
#include "TemporaryHome.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace {

int
remove_entry(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path);
}

void
make_directories(const std::string& path)
{
	// The search starts at 1 to skip the leading slash: "/a/b/c" makes "/a" and "/a/b" here, and
	// "/a/b/c" after the loop. Levels that exist already just fail, which is ignored.
	for (size_t slash = path.find('/', 1); slash != std::string::npos;
			slash = path.find('/', slash + 1))
		mkdir(path.substr(0, slash).c_str(), 0755);
	mkdir(path.c_str(), 0755);
}

} // namespace

TemporaryHome::TemporaryHome()
{
	char pattern[] = "/tmp/vistrel-replicant-XXXXXX";
	if (mkdtemp(pattern) == nullptr)
		return;
	fRoot = pattern;
	make_directories(DataHome());
	make_directories(InstalledData());
	make_directories(ConfigHome());
}

TemporaryHome::~TemporaryHome()
{
	// Backwards, so that after two calls of Use() the values saved first are put back last.
	for (auto it = fSaved.rbegin(); it != fSaved.rend(); ++it) {
		if (it->second)
			setenv(it->first.c_str(), it->second->c_str(), 1);
		else
			unsetenv(it->first.c_str());
	}
	// Contents go before their directory, since remove() needs it empty; links are removed, not
	// followed.
	if (!fRoot.empty())
		nftw(fRoot.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void
TemporaryHome::Use()
{
	for (const auto& [name, value] : Environment()) {
		const char* old = getenv(name.c_str());
		fSaved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
		setenv(name.c_str(), value.c_str(), 1);
	}
}

std::vector<std::pair<std::string, std::string>>
TemporaryHome::Environment() const
{
	return {{"XDG_DATA_HOME", DataHome()}, {"XDG_DATA_DIRS", InstalledData()},
		{"XDG_CONFIG_HOME", ConfigHome()}};
}

bool
TemporaryHome::WriteFile(const std::string& path, const std::string& contents)
{
	size_t slash = path.rfind('/');
	if (slash != std::string::npos && slash > 0)
		make_directories(path.substr(0, slash));
	FILE* file = fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	bool written = fwrite(contents.data(), 1, contents.size(), file) == contents.size();
	// fclose() stands first so that the file is closed even after a short write; its result also
	// reports a failed flush.
	return fclose(file) == 0 && written;
}

std::string
TemporaryHome::ReadFile(const std::string& path)
{
	std::ifstream file(path);
	std::stringstream text;
	text << file.rdbuf();
	return text.str();
}
