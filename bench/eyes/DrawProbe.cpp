#include "DrawProbe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

DrawProbe::Counters*
DrawProbe::Map(const std::string& path, bool create)
{
	int fd = open(path.c_str(), create ? O_RDWR | O_CREAT | O_TRUNC : O_RDWR, 0600);
	if (fd < 0)
		return nullptr;
	if (create && ftruncate(fd, sizeof(Counters)) != 0) {
		close(fd);
		return nullptr;
	}
	void* memory = mmap(nullptr, sizeof(Counters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	close(fd);
	if (memory == MAP_FAILED)
		return nullptr;
	// A new file is all zeroes, which is what the counters start from.
	return static_cast<Counters*>(memory);
}
