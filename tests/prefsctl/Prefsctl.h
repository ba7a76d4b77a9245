// prefsctl run by a test: the program built in this tree, bounded in time,
// its output and its errors captured.
#ifndef VISTREL_TESTS_PREFSCTL_H
#define VISTREL_TESTS_PREFSCTL_H

#include "ChildProcess.h"

#include <string>
#include <vector>

// prefsctl with the arguments, in this process's environment changed by
// the entries given (as ChildProcess takes them).
ChildResult Prefsctl(std::vector<std::string> args, std::vector<std::string> environment = {});
// prefsctl with its standard input read from the text.
ChildResult PrefsctlWithInput(std::vector<std::string> args, const std::string& input);

#endif
