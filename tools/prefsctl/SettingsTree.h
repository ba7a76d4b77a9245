// What prefsctl knows of one settings tree (the user's or the common one)
// before it loads anything: whether the tree exists, its applications and
// their sets, all found through the store's listings, so that a command
// that only reads never makes a directory or a file.
#ifndef VISTREL_PREFSCTL_SETTINGS_TREE_H
#define VISTREL_PREFSCTL_SETTINGS_TREE_H

#include <string>
#include <vector>

class SettingsTree {
public:
	explicit SettingsTree(bool user);

	bool IsUser() const { return fUser; }
	// "user" or "common", for messages.
	const char* Name() const;

	// False when the settings directory does not exist (it is not made);
	// always true when an add-on serves the store.
	bool Exists() const;
	// The directory that holds the application's sets in this tree, and
	// the file of one set, whether or not they exist: the store's own
	// layout, which an add-on need not keep.
	std::string SetDirectory(const std::string& app) const;
	std::string SetFile(const std::string& app, const std::string& set) const;

	// Sorted names; empty when the tree or the application is missing.
	std::vector<std::string> Applications() const;
	std::vector<std::string> Sets(const std::string& app) const;

	bool HasApplication(const std::string& app) const;
	bool HasSet(const std::string& app, const std::string& set) const;

	// Whatever is below the application's set directory, as paths relative
	// to it and sorted: files and links, and directories (with a "/" after
	// them) that hold nothing else listed or cannot be looked into. What a
	// removal of the application did not remove. Through an add-on, the
	// sets that its listing still shows.
	std::vector<std::string> Leftovers(const std::string& app) const;

private:
	bool fUser;
	std::string fBase;
	bool fFound = false;
};

#endif
