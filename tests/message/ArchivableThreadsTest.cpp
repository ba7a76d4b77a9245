// The registry of archivable classes used from several threads at once,
// and the reason for a failure kept per thread.
#include "Archivable.h"
#include "Message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Carries no data, so the threads exercise just the registry and the creation of objects.
class Counted : public BArchivable {
public:
	static BArchivable* Instantiate(BMessage* from)
	{
		if (!validate_instantiation(from, "Counted"))
			return nullptr;
		return new Counted;
	}
};

REGISTER_ARCHIVABLE_CLASS(Counted);

TEST(ArchivableThreads, RegistryServesManyThreadsAtOnce)
{
	const int kThreads = 8;
	const int kRounds = 2000;
	std::atomic<int> failures{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		// The index is copied because the loop goes on changing it; failures can be a reference
		// because every thread is joined before it goes away.
		threads.emplace_back([t, &failures] {
			std::string own = "Own" + std::to_string(t);
			BMessage archive;
			archive.AddString("class", "Counted");
			for (int round = 0; round < kRounds; round++) {
				// Each thread has a name of its own, "Own0" to "Own7", so no other thread can
				// explain a missing or lingering entry. "Counted" is the entry they all look up
				// together.
				register_archivable_class(own.c_str(), &Counted::Instantiate, nullptr);
				std::unique_ptr<BArchivable> object(instantiate_object(&archive));
				if (object == nullptr || find_instantiation_func(own.c_str()) == nullptr)
					failures++;
				unregister_archivable_class(own.c_str(), &Counted::Instantiate);
				if (find_instantiation_func(own.c_str()) != nullptr)
					failures++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(failures.load(), 0);
}

TEST(ArchivableThreads, EachThreadKeepsItsOwnReason)
{
	// This thread fails first, so a shared reason would show up in the other thread or be wiped by
	// its success.
	BMessage unknown;
	unknown.AddString("class", "NobodyHome");
	ASSERT_EQ(instantiate_object(&unknown), nullptr);
	std::string other;
	std::thread([&other] {
		BMessage archive;
		archive.AddString("class", "Counted");
		std::unique_ptr<BArchivable> object(instantiate_object(&archive));
		other = instantiation_error();
	}).join();
	EXPECT_EQ(other, "");
	EXPECT_STREQ(instantiation_error(), "no class named NobodyHome");
}

} // namespace
