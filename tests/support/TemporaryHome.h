// A home of a test's own: a fresh temporary directory holding a user
// settings directory ($XDG_CONFIG_HOME), a common settings directory (the
// only element of $XDG_CONFIG_DIRS), a user data directory ($XDG_DATA_HOME)
// and a directory of installed data (the only element of $XDG_DATA_DIRS),
// so that nothing a test or its programs do reads or writes the real ones.
//
// While the object lives, the four variables of this process name its
// directories, and programs started meanwhile inherit them; Environment()
// gives them for a program's own environment as well. The destructor puts
// back what the variables were and removes the directory and all in it.
// Homes made while another lives stack: each puts back its predecessor's.
// A home that cannot be made ends the test program with a message rather
// than let a test write outside it.
//
// Thread rules: one thread uses an object at a time. The constructor and
// the destructor change the environment, so make a home before the test
// starts threads that read it (a fixture's member is made before SetUp()).
#ifndef VISTREL_TESTS_TEMPORARY_HOME_H
#define VISTREL_TESTS_TEMPORARY_HOME_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

class BMessage;

class TemporaryHome {
public:
	TemporaryHome();
	~TemporaryHome();

	const std::string& Root() const { return fRoot; }
	// A path inside the home, for a test's own files.
	std::string In(const std::string& name) const { return fRoot + "/" + name; }

	std::string UserSettings() const { return fRoot + "/user"; }
	std::string CommonSettings() const { return fRoot + "/common"; }
	std::string UserData() const { return fRoot + "/data"; }
	std::string InstalledData() const { return fRoot + "/installed"; }
	// The user's image registry and the installed one below these.
	std::string UserRegistry() const { return UserData() + "/vistrel/images"; }
	std::string InstalledRegistry() const { return InstalledData() + "/vistrel/images"; }

	// The directory that holds an application's sets in the user settings
	// or in the common ones, and a set's file there.
	std::string AppDir(const std::string& app, bool user = true) const;
	std::string SetPath(const std::string& app, const std::string& set, bool user = true) const;
	// A set's file as the store keeps it: the length of the flattened
	// message, then the message (what the store keeps past it is passed over).
	bool WriteSet(const std::string& app, const std::string& set, const BMessage& message) const;
	bool ReadSet(const std::string& app, const std::string& set, BMessage* message) const;

	// The variables, "NAME=value", for a program's environment.
	std::vector<std::string> Environment() const;
	// LSAN_OPTIONS for a program that draws text, run under
	// AddressSanitizer: its leak check passes over the block that
	// fontconfig keeps for the process, as the test programs' own does
	// (LeakSuppressions), and says nothing of it. The suppressions are a
	// file in the home.
	std::string LeakCheckOptions() const;

	TemporaryHome(const TemporaryHome&) = delete;
	TemporaryHome& operator=(const TemporaryHome&) = delete;

private:
	std::string fRoot;
	std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};

#endif
