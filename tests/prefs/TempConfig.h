// A private pair of settings directories for one test. While the object
// lives, $XDG_CONFIG_HOME (the user settings directory) and $XDG_CONFIG_DIRS
// (the common one) name two directories inside a fresh temporary directory,
// so that no test reads or writes the real ones; child processes started
// meanwhile inherit them. The destructor puts the environment back and
// deletes the whole tree.
#ifndef VISTREL_TESTS_TEMP_CONFIG_H
#define VISTREL_TESTS_TEMP_CONFIG_H

#include <string>

class TempConfig {
public:
	TempConfig();
	~TempConfig();
	TempConfig(const TempConfig&) = delete;
	TempConfig& operator=(const TempConfig&) = delete;

	const std::string& Root() const { return fRoot; }
	std::string UserDir() const { return fRoot + "/user"; }
	std::string CommonDir() const { return fRoot + "/common"; }

	// The directory that holds an application's sets in one tree.
	std::string AppDir(const std::string& app, bool user = true) const;
	std::string SetPath(const std::string& app, const std::string& set,
		bool user = true) const;

private:
	std::string fRoot;
	std::string fOldHome;
	std::string fOldDirs;
	bool fHadHome = false;
	bool fHadDirs = false;
};

#endif
