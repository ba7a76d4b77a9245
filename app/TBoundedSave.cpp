#include "TBoundedSave.h"

#include "TPrefSet.h"
#include "TPrefs.h"
#include "TSetMender.h"

#include <pthread.h>
#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// What the saving thread hands back; guarded by mutex.
struct Job {
	std::mutex mutex;
	std::condition_variable finished;
	bool done = false;
	status_t status = B_ERROR;
};

// The save, then its holds given up, and then the caller told.
void
save(const std::shared_ptr<Job>& job, _PREFHandle* handle, _PREFSet* set)
{
	status_t status = PREFSaveSet(set);
	PREFDisposeSet(&set);
	PREFShutdown(handle);
	std::lock_guard<std::mutex> locked(job->mutex);
	job->status = status;
	job->done = true;
	job->finished.notify_all();
}

std::string
waited_why(const TPrefSet& set, bool ownCode, bigtime_t bound)
{
	// Not std::to_string(): for a 64-bit number it gives the image a unique
	// symbol of the standard library's, and an image bound to one is never
	// unloaded (a replicant host unloads it).
	char seconds[24];
	snprintf(seconds, sizeof seconds, "%lld", (long long)((bound + 500000) / 1000000));
	std::string path = ownCode ? TSetMender::SetPath(set.fOwner->fAppName, set.fName, set.fUser)
							   : std::string();
	if (path.empty())
		return std::string("the preferences store had not saved the settings after ") + seconds
			+ " seconds";
	return "another process has held the settings file " + path + " locked for " + seconds
		+ " seconds";
}

} // namespace

status_t
TBoundedSave::Save(const TPrefSet& set, bigtime_t bound, std::string* why)
{
	if (set.fOwner == nullptr || set.fOwner->fHandle == nullptr || set.fSet == nullptr)
		return B_NO_INIT;
	_PREFHandle* handle = nullptr;
	status_t status = PREFInit(set.fOwner->fAppName, &handle);
	if (status != B_OK)
		return status;
	// The store's own code hands out the loaded set without a look at its
	// file (and so without waiting for it); an external add-on serves the
	// plain load only, which gives it the set as loaded.
	_PREFSet* held = nullptr;
	bool ownCode = true;
	status = PREFLoadSetEtc(handle, set.fName, set.fUser, PREF_LOAD_EXISTING, &held);
	if (status == B_UNSUPPORTED) {
		ownCode = false;
		status = PREFLoadSet(handle, set.fName, set.fUser, &held);
	}
	if (status != B_OK) {
		PREFShutdown(handle);
		return status;
	}

	std::shared_ptr<Job> job = std::make_shared<Job>();
	std::thread saver;
	try {
		saver = std::thread([job, handle, held] {
			pthread_setname_np(pthread_self(), "settings save");
			save(job, handle, held);
		});
	} catch (const std::exception&) {
		// No thread to be had: the save is made here, as long as it takes.
		save(job, handle, held);
		return job->status;
	}
	std::unique_lock<std::mutex> locked(job->mutex);
	bool done = job->finished.wait_for(locked, std::chrono::microseconds(bound),
		[&job] { return job->done; });
	status = job->status;
	locked.unlock();
	if (done) {
		saver.join();
		return status;
	}
	saver.detach();
	*why = waited_why(set, ownCode, bound);
	return B_TIMED_OUT;
}
