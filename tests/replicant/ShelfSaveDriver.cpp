// Child-process driver of the shelf store's kill test: keeps the shelf's
// replicants in the store as the shelf does, and saves them over and over.
//
//   shelf-save-driver COUNT   adds COUNT replicants when the shelf holds
//                             none, prints "ready", then replaces one
//                             replicant after another, each a save of the
//                             whole shelf, until it is killed
#include "ShelfStore.h"

#include <Message.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

// A replicant's archive of about 600 bytes; its bytes follow from the
// round, so that every round writes something new.
std::vector<char>
Archive(int round)
{
	BMessage archive(0x41524356);
	archive.AddString("class", "EyeView");
	archive.AddString("add_on", "application/x-vnd.quarnel-Vistrel");
	archive.AddInt32("round", round);
	std::string padding(520, (char)('a' + round % 26));
	archive.AddString("padding", padding.c_str());
	std::vector<char> bytes(archive.FlattenedSize());
	archive.Flatten(bytes.data(), bytes.size());
	return bytes;
}

} // namespace

int
main(int argc, char** argv)
{
	if (argc != 2)
		return 2;
	int count = atoi(argv[1]);
	ShelfStore store;
	if (store.Open() != B_OK)
		return 1;
	if (store.Entries().empty()) {
		for (int i = 0; i < count; i++) {
			std::vector<char> archive = Archive(i);
			std::string name;
			if (store.Add(archive.data(), archive.size(), &name) != B_OK)
				return 1;
		}
	}
	puts("ready");
	fflush(stdout);
	std::vector<ShelfStore::Entry> entries = store.Entries();
	for (int round = 0;; round++) {
		std::vector<char> archive = Archive(round);
		const std::string& name = entries[round % entries.size()].name;
		if (store.Replace(name, archive.data(), archive.size()) != B_OK)
			return 1;
	}
}
