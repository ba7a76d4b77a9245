// One instantiate_object() call with everything that it builds: the archive
// as a tree of nested child archives, each read once, and what the building
// has used of the call's budget.
//
// The outermost instantiate_object() on a thread makes one and reads the
// archive's tree before any class code runs: every level is read from its
// parent's bytes with its own child archives set aside (not copied), so the
// tree costs what the archive's size does however deep it nests, and an
// archive that nests deeper or holds more views than the budget allows is
// refused before anything is built. While the object is built, the archive
// constructors it runs find their child archives here, and what they build
// in code of their own (views, threads) is reserved here first; one refusal
// anywhere refuses the whole call.
//
// Thread rules: an instantiation belongs to the thread that made it and is
// current on that thread only, from its constructor to its destructor
// (Suspend lifts that for a while); nothing in it is shared.
#ifndef VISTREL_INSTANTIATION_H
#define VISTREL_INSTANTIATION_H

#include "Archivable.h"
#include "Message.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class Instantiation {
public:
	explicit Instantiation(const instantiation_budget& budget);
	~Instantiation();

	// The instantiation being built on this thread, or NULL.
	static Instantiation* Current();

	// Reads the tree of child archives below top; false (and refused) when
	// it nests too deep or holds too many views.
	bool Read(BMessage* top);
	// Around the building of one archive: its level is entered (an archive
	// that is not part of the tree read counts one view more, one level
	// below the archive being built); false when that is refused.
	bool Enter(BMessage* archive);
	void Leave();

	bool Reserve(int32 views, int32 threads);
	void Refuse(status_t status, const std::string& reason);
	bool IsRefused() const { return fStatus != B_OK; }
	const std::string& Reason() const { return fReason; }
	// The child archives read for an archive of the tree, in order, or NULL
	// for an archive that is none of its.
	const std::vector<BMessage*>* ChildrenOf(const BMessage* archive) const;
	// What was used; built says whether the object came out whole.
	instantiation_usage Usage(bool built) const;

	// For as long as it lives, no instantiation is current on this thread:
	// an image loaded meanwhile builds archives of its own, on budgets of
	// their own.
	class Suspend {
	public:
		Suspend();
		~Suspend();
		Suspend(const Suspend&) = delete;
		Suspend& operator=(const Suspend&) = delete;

	private:
		Instantiation* fSaved;
	};

	Instantiation(const Instantiation&) = delete;
	Instantiation& operator=(const Instantiation&) = delete;

private:
	using Spans = std::vector<std::pair<const char*, ssize_t>>;

	struct Node {
		BMessage* archive = nullptr;
		// The archive's own fields, for every node but the top.
		BMessage owned;
		std::vector<BMessage*> children;
		int32 depth = 0;
		// Child archives still to be read, and whether their checksums
		// still need a look.
		Spans pending;
		bool checkChildren = false;
	};

	// Adds a node under parent for the archive in the bytes; false when the
	// budget refuses it, true with *added false when the bytes hold no
	// archive (the parent's later children are then not read, as a walk of
	// them by index would stop there).
	bool ReadChild(Node& parent, const char* data, ssize_t size, bool* added);

	instantiation_budget fBudget;
	Instantiation* fOuter;
	std::deque<Node> fNodes;
	std::unordered_map<const BMessage*, Node*> fIndex;
	// The depth of each archive being built, the innermost last.
	std::vector<int32> fLevels;
	int32 fViews = 0;
	int32 fThreads = 0;
	status_t fStatus = B_OK;
	std::string fReason;
};

#endif
