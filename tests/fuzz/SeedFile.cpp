/*
 * Makes the output folder and stores each message there as the exact bytes that Flatten gives.
 */
#include "SeedFile.h"

#include "Message.h"

#include <stdio.h>
#include <sys/stat.h>

#include <vector>

bool
seed_folder(int argc, char** argv, std::string* folder)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s folder\n", argc > 0 ? argv[0] : "seeds");
		return false;
	}
	*folder = argv[1];
	// The result is not checked: an existing folder is fine, and a missing one makes fopen fail in
	// write_seed.
	mkdir(folder->c_str(), 0755);
	return true;
}

bool
write_seed(const std::string& folder, const std::string& name, const BMessage& message)
{
	ssize_t size = message.FlattenedSize();
	if (size < 0)
		return false;
	std::vector<char> flat((size_t)size);
	if (message.Flatten(flat.data(), size) != B_OK)
		return false;
	std::string path = folder + "/" + name;
	FILE* file = fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	bool written = fwrite(flat.data(), 1, flat.size(), file) == flat.size();
	// fclose comes first so that the file is closed even after a short write; it can also report a
	// late write error.
	return fclose(file) == 0 && written;
}
