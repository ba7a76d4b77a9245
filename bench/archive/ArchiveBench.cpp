// Building views from archives as a host does, from the flattened bytes
// (Unflatten, then instantiate_object), for archives of one size (about
// 4 MB) nested 1, 4 or 16 levels deep: the time per megabyte at each depth.
// Every level is read once, so a deep archive must cost about what a
// shallow one of the same size does; the verdict is "met" when 16 levels
// cost at most twice what one level does.
//
//   build/bench/archive/archive_bench
#include "Archivable.h"
#include "Message.h"
#include "OS.h"
#include "View.h"

#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class PaddedView : public BView {
public:
	explicit PaddedView(BMessage* archive)
		: BView(archive)
	{
	}
	static BArchivable* Instantiate(BMessage* archive)
	{
		if (!validate_instantiation(archive, "PaddedView"))
			return nullptr;
		return new PaddedView(archive);
	}
};

REGISTER_ARCHIVABLE_CLASS(PaddedView);

constexpr size_t kArchiveBytes = 4 << 20;
constexpr int kRuns = 15;

// A chain of levels + 1 views whose own fields share the archive's bytes.
BMessage
Chain(int32 levels)
{
	std::string padding(kArchiveBytes / (size_t)(levels + 1), 'p');
	BMessage archive;
	for (int32 level = 0; level <= levels; level++) {
		BMessage parent(B_ARCHIVED_OBJECT);
		parent.AddString("class", "PaddedView");
		parent.AddRect("_frame", BRect(0, 0, 9, 9));
		parent.AddData("padding", B_RAW_TYPE, padding.data(), (ssize_t)padding.size());
		if (level > 0)
			parent.AddMessage(B_ARCHIVE_CHILDREN_FIELD, &archive);
		archive = parent;
	}
	return archive;
}

// The median time of reading and building the archive, in microseconds.
double
Measure(const std::vector<char>& flat, int32 levels)
{
	std::vector<double> times;
	for (int run = 0; run < kRuns; run++) {
		bigtime_t start = system_time();
		BMessage archive;
		if (archive.Unflatten(flat.data(), (ssize_t)flat.size()) != B_OK)
			return -1;
		std::unique_ptr<BArchivable> object(instantiate_object(&archive));
		bigtime_t took = system_time() - start;
		if (object == nullptr) {
			fprintf(stderr, "archive_bench: %d levels: %s\n", (int)levels, instantiation_error());
			return -1;
		}
		times.push_back((double)took);
	}
	std::sort(times.begin(), times.end());
	return times[times.size() / 2];
}

} // namespace

int
main()
{
	double shallow = 0, deep = 0;
	for (int32 levels : {1, 4, 16}) {
		BMessage archive = Chain(levels);
		std::vector<char> flat((size_t)archive.FlattenedSize());
		if (archive.Flatten(flat.data(), (ssize_t)flat.size()) != B_OK)
			return 1;
		double size = (double)flat.size() / (1 << 20);
		double micros = Measure(flat, levels);
		if (micros < 0)
			return 1;
		printf("%2d levels, %.2f MB: %8.0f us, %6.0f us per MB\n", (int)levels, size, micros,
			micros / size);
		if (levels == 1)
			shallow = micros / size;
		if (levels == 16)
			deep = micros / size;
	}
	double ratio = deep / shallow;
	printf("16 levels cost %.2f times what 1 level does per MB (target at most 2): %s\n", ratio,
		ratio <= 2 ? "met" : "missed");
	return 0;
}
