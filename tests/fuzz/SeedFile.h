// Writing a fuzzer's seed corpus: the folder, and each seed in it, a
// message flattened into a file.
#ifndef VISTREL_FUZZ_SEED_FILE_H
#define VISTREL_FUZZ_SEED_FILE_H

#include <string>

class BMessage;

// The folder named on a seed writer's command line, made if need be; false
// (after a usage line) when the command line names none.
bool seed_folder(int argc, char** argv, std::string* folder);
// Writes the flattened message as folder/name; false on any failure.
bool write_seed(const std::string& folder, const std::string& name, const BMessage& message);

#endif
