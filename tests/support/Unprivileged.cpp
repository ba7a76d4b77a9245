#include "Unprivileged.h"

#include "ChildProcess.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <sstream>
#include <system_error>

namespace {

// The directory of the copies, made at the first copy, and removed with
// everything in it when the test program ends.
class Copies {
public:
	~Copies()
	{
		std::error_code ignored;
		if (!fDirectory.empty())
			std::filesystem::remove_all(fDirectory, ignored);
	}

	// The copy of the program, with the libraries it loads from outside the
	// system's directories beside it; empty when it cannot be made.
	std::string Of(const std::string& program)
	{
		std::lock_guard<std::mutex> locked(fMutex);
		if (fDirectory.empty()) {
			char pattern[] = "/tmp/vistrel-nobody-XXXXXX";
			if (mkdtemp(pattern) == nullptr || chmod(pattern, 0755) != 0)
				return "";
			fDirectory = pattern;
		}
		std::string copy = fDirectory + "/" + std::filesystem::path(program).filename().string();
		if (access(copy.c_str(), X_OK) == 0)
			return copy;
		if (!CopyReadable(program, copy))
			return "";
		// ldd's lines read "name => path (address)".
		std::istringstream lines(ChildProcess::Run({"ldd", program}).out);
		for (std::string line; std::getline(lines, line);) {
			std::istringstream words(line);
			std::string name, arrow, path;
			if (!(words >> name >> arrow >> path) || arrow != "=>" || path.empty()
				|| path[0] != '/' || path.rfind("/lib", 0) == 0 || path.rfind("/usr/", 0) == 0)
				continue;
			if (!CopyReadable(path, fDirectory + "/" + name))
				return "";
		}
		return copy;
	}

	const std::string& Directory() const { return fDirectory; }

private:
	static bool CopyReadable(const std::string& from, const std::string& to)
	{
		std::error_code error;
		std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
			error);
		return !error && chmod(to.c_str(), 0755) == 0;
	}

	std::mutex fMutex;
	std::string fDirectory;
};

Copies sCopies;

} // namespace

std::vector<std::string>
unprivileged_command(const std::string& program, std::vector<std::string> args)
{
	if (geteuid() != 0) {
		args.insert(args.begin(), program);
		return args;
	}
	std::string copy = sCopies.Of(program);
	// A copy that could not be made runs the program itself, which says
	// why it cannot start.
	args.insert(args.begin(),
		{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/env",
			"LD_LIBRARY_PATH=" + sCopies.Directory(), copy.empty() ? program : copy});
	return args;
}
