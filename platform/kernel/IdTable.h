// A process-wide table of shared records under positive ids: the threads,
// the semaphores and the images of the kernel kit each keep one.
//
// Thread rules: every member may be called from any thread; one mutex guards
// the map and the next id and is held only for the look-up itself, never
// while a record's own locks are taken, so the table is the last lock in
// every order. A record found stays alive for as long as the caller keeps
// the shared pointer, even if another thread removes it meanwhile.
#ifndef VISTREL_ID_TABLE_H
#define VISTREL_ID_TABLE_H

#include "SupportDefs.h"

#include <pthread.h>

#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

template<typename Record>
class IdTable {
public:
	// Stores the record that make(id) builds for the next id and returns
	// that id; B_NO_MEMORY when make gives nothing or the table cannot grow.
	// make runs with the table locked and must only build the record. Ids
	// count up from 1 and are not reused while the process lives, so a stale
	// id never names a newer record.
	template<typename Make>
	int32 Add(Make make)
	{
		Locker locked(fMutex);
		if (fNextId == INT32_MAX)
			return B_NO_MEMORY;
		int32 id = fNextId;
		try {
			std::shared_ptr<Record> record = make(id);
			if (record == nullptr)
				return B_NO_MEMORY;
			fRecords.emplace(id, std::move(record));
		} catch (const std::bad_alloc&) {
			return B_NO_MEMORY;
		}
		fNextId++;
		return id;
	}

	// Empty when no record has the id.
	std::shared_ptr<Record> Find(int32 id) const
	{
		Locker locked(fMutex);
		auto found = fRecords.find(id);
		if (found == fRecords.end())
			return nullptr;
		return found->second;
	}

	// Takes the record out of the table and hands it back (empty when it
	// was not there), so that exactly one caller removes it.
	std::shared_ptr<Record> Remove(int32 id)
	{
		Locker locked(fMutex);
		auto found = fRecords.find(id);
		if (found == fRecords.end())
			return nullptr;
		std::shared_ptr<Record> record = std::move(found->second);
		fRecords.erase(found);
		return record;
	}

	// The record with the lowest id for which match(record) is true. The
	// predicate runs on a copy of the table taken under the lock and may
	// take the record's own locks.
	template<typename Match>
	std::pair<int32, std::shared_ptr<Record>> FindFirst(Match match) const
	{
		std::vector<std::pair<int32, std::shared_ptr<Record>>> records;
		{
			Locker locked(fMutex);
			try {
				records.assign(fRecords.begin(), fRecords.end());
			} catch (const std::bad_alloc&) {
				return {B_NO_MEMORY, nullptr};
			}
		}
		std::pair<int32, std::shared_ptr<Record>> best{0, nullptr};
		for (const auto& [id, record] : records) {
			if ((best.second == nullptr || id < best.first) && match(*record))
				best = {id, record};
		}
		return best;
	}

private:
	class Locker {
	public:
		explicit Locker(pthread_mutex_t& mutex)
			: fMutex(mutex)
		{
			pthread_mutex_lock(&fMutex);
		}

		~Locker() { pthread_mutex_unlock(&fMutex); }

		Locker(const Locker&) = delete;
		Locker& operator=(const Locker&) = delete;

	private:
		pthread_mutex_t& fMutex;
	};

	mutable pthread_mutex_t fMutex = PTHREAD_MUTEX_INITIALIZER;
	std::unordered_map<int32, std::shared_ptr<Record>> fRecords;
	int32 fNextId = 1;
};

#endif
