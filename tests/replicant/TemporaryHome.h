// A home of a test's own: a temporary directory with a data directory
// (given as $XDG_DATA_HOME), a directory of installed data (the only element
// of $XDG_DATA_DIRS) and a settings directory ($XDG_CONFIG_HOME). Use() sets
// the three variables for this process and the destructor puts back what
// they were and removes the directory and all in it.
//
// Thread rules: one thread uses an object at a time; Use() changes the
// environment, so call it before any thread of the test reads it.
#ifndef VISTREL_TESTS_TEMPORARY_HOME_H
#define VISTREL_TESTS_TEMPORARY_HOME_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

class TemporaryHome {
public:
	TemporaryHome();
	~TemporaryHome();

	bool IsValid() const { return !fRoot.empty(); }
	const std::string& Root() const { return fRoot; }
	std::string DataHome() const { return fRoot + "/data"; }
	std::string InstalledData() const { return fRoot + "/installed"; }
	std::string ConfigHome() const { return fRoot + "/config"; }
	// The user's image registry and the installed one below these.
	std::string UserRegistry() const { return DataHome() + "/vistrel/images"; }
	std::string InstalledRegistry() const { return InstalledData() + "/vistrel/images"; }

	void Use();
	// The variables for a child process.
	std::vector<std::pair<std::string, std::string>> Environment() const;

	// Writes a file (making its directories); false on failure.
	static bool WriteFile(const std::string& path, const std::string& contents);
	// A file's contents; empty when it cannot be read.
	static std::string ReadFile(const std::string& path);

	TemporaryHome(const TemporaryHome&) = delete;
	TemporaryHome& operator=(const TemporaryHome&) = delete;

private:
	std::string fRoot;
	std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};

#endif
