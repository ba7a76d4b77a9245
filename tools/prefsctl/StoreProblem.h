// What a failure of the store means, in words a user of prefsctl reads
// without knowing the store: "the set file PATH is damaged", "permission
// denied: PATH", "no space left on the disk for PATH".
#ifndef VISTREL_PREFSCTL_STORE_PROBLEM_H
#define VISTREL_PREFSCTL_STORE_PROBLEM_H

#include <SupportDefs.h>

#include <string>

namespace StoreProblem {

// The problem that status names, about the file or directory at path. The
// store's catch-all B_ERROR ("cannot be opened, read or written") is
// narrowed down by looking at the file itself. An empty path stands for
// an external add-on that serves the store: the line then says what the
// add-on gave, and nothing of files.
std::string Describe(status_t status, const std::string& path);

}

#endif
