// Command lines that run a program of the build tree as nobody (uid 65534)
// when the tests run as root, for tests that a permission is refused; as
// any other user, the program itself.
//
// The build tree may lie where nobody may not look (below root's home, as a
// fresh checkout there does), so nobody runs a copy of the program and of
// the build tree's libraries that it loads, kept in a directory of their own
// that anyone may read. The copies are made once per program and go when
// the test program ends.
//
// Thread rules: any thread may ask; the copies are made under a lock.
#ifndef VISTREL_TESTS_UNPRIVILEGED_H
#define VISTREL_TESTS_UNPRIVILEGED_H

#include <string>
#include <vector>

std::vector<std::string> unprivileged_command(const std::string& program,
	std::vector<std::string> args);

#endif
