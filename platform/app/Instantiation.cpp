/*
 * Keeps the budget and state of one outermost archive build. Read lays the archive's tree out in
 * fNodes and counts its views; Enter and Leave then bracket each archive while its object is
 * built, with fLevels as a stack of depths. What class code adds goes through Reserve into the
 * same counts. The first Refuse sets fStatus, after which Enter and Reserve fail.
 */
#include "Instantiation.h"

#include <string>

namespace {

thread_local Instantiation* sCurrent = nullptr;

std::string
Count(int32 count)
{
	return std::to_string(count);
}

} // namespace

Instantiation::Instantiation(const instantiation_budget& budget)
	: fBudget(budget)
	, fOuter(sCurrent)
{
	sCurrent = this;
}

Instantiation::~Instantiation()
{
	sCurrent = fOuter;
}

Instantiation*
Instantiation::Current()
{
	return sCurrent;
}

bool
Instantiation::Read(BMessage* top)
{
	// fNodes is a deque because references to its elements survive adding and removing others at
	// the end; fIndex, and node in the loop below, rely on that.
	Node& root = fNodes.emplace_back();
	root.archive = top;
	fIndex[top] = &root;
	fViews = 1;
	if (fViews > fBudget.views) {
		Refuse(B_BAD_DATA, "it would build more than " + Count(fBudget.views) + " views");
		return false;
	}
	// The top's child archives lie in a message of the caller's, whose
	// checksum nobody has looked at.
	const void* data;
	ssize_t size;
	for (int32 i = 0;
		 top->FindData(B_ARCHIVE_CHILDREN_FIELD, B_MESSAGE_TYPE, i, &data, &size) == B_OK; i++)
		root.pending.emplace_back((const char*)data, size);
	root.checkChildren = true;

	// Breadth first, without recursion: each node's children are read from
	// its bytes, and theirs wait in the new nodes.
	for (size_t at = 0; at < fNodes.size(); at++) {
		Node& node = fNodes[at];
		Spans pending = std::move(node.pending);
		node.pending.clear();
		for (const auto& [bytes, length] : pending) {
			bool added = false;
			if (!ReadChild(node, bytes, length, &added))
				return false;
			if (!added)
				break;
		}
	}
	return true;
}

bool
Instantiation::ReadChild(Node& parent, const char* data, ssize_t size, bool* added)
{
	*added = false;
	// With a depth budget of 16, a parent at depth 15 may still have children, at 16, but theirs
	// are refused.
	if (parent.depth >= fBudget.depth) {
		Refuse(B_BAD_DATA, "its child views nest more than " + Count(fBudget.depth) + " deep");
		return false;
	}
	if (fViews >= fBudget.views) {
		Refuse(B_BAD_DATA, "it would build more than " + Count(fBudget.views) + " views");
		return false;
	}
	Node& child = fNodes.emplace_back();
	if (child.owned.UnflattenSettingAside(data, size, B_ARCHIVE_CHILDREN_FIELD, &child.pending,
			parent.checkChildren)
		!= B_OK) {
		// The parent's children, fIndex and fViews are untouched so far, so dropping the node
		// undoes everything and uses no budget.
		fNodes.pop_back();
		return true;
	}
	child.archive = &child.owned;
	child.depth = parent.depth + 1;
	// Bytes inside a message whose checksum held need no second look.
	child.checkChildren = false;
	parent.children.push_back(child.archive);
	fIndex[child.archive] = &child;
	fViews++;
	*added = true;
	return true;
}

bool
Instantiation::Enter(BMessage* archive)
{
	if (IsRefused())
		return false;
	auto found = fIndex.find(archive);
	if (found != fIndex.end()) {
		// Read has already counted this archive's view, so only its depth is noted.
		fLevels.push_back(found->second->depth);
		return true;
	}
	// An archive that a class found for itself, one level below the one
	// that it builds.
	int32 depth = fLevels.empty() ? 0 : fLevels.back() + 1;
	if (depth > fBudget.depth) {
		Refuse(B_BAD_DATA, "its child views nest more than " + Count(fBudget.depth) + " deep");
		return false;
	}
	// Reserved before the level is pushed: on failure fLevels stays as it was, and build_level
	// does not call Leave.
	if (!Reserve(1, 0))
		return false;
	fLevels.push_back(depth);
	return true;
}

void
Instantiation::Leave()
{
	if (!fLevels.empty())
		fLevels.pop_back();
}

bool
Instantiation::Reserve(int32 views, int32 threads)
{
	if (IsRefused())
		return false;
	views = views > 0 ? views : 0;
	threads = threads > 0 ? threads : 0;
	// Comparing with what is left keeps fViews + views from overflowing: with 1020 of 1024 used, 5
	// exceeds the remaining 4 and is refused.
	if (views > fBudget.views - fViews) {
		Refuse(B_BAD_DATA, "it would build more than " + Count(fBudget.views) + " views");
		return false;
	}
	if (fBudget.threads >= 0 && threads > fBudget.threads - fThreads) {
		Refuse(B_NO_MORE_THREADS,
			"it would start more than the " + Count(fBudget.threads) + " threads left to it");
		return false;
	}
	// Both checks come first, so a refused request counts neither its views nor its threads.
	fViews += views;
	fThreads += threads;
	return true;
}

void
Instantiation::Refuse(status_t status, const std::string& reason)
{
	// The first refusal is the one that says why.
	if (IsRefused())
		return;
	// Storing B_OK here would make IsRefused() miss the refusal.
	fStatus = status < B_OK ? status : B_ERROR;
	fReason = reason;
}

const std::vector<BMessage*>*
Instantiation::ChildrenOf(const BMessage* archive) const
{
	auto found = fIndex.find(archive);
	return found != fIndex.end() ? &found->second->children : nullptr;
}

instantiation_usage
Instantiation::Usage(bool built) const
{
	instantiation_usage usage;
	usage.views = fViews;
	usage.threads = fThreads;
	usage.status = IsRefused() ? fStatus : built ? B_OK : B_ERROR;
	return usage;
}

Instantiation::Suspend::Suspend()
	: fSaved(sCurrent)
{
	// With no current instantiation, instantiate_object() starts a new one instead of joining the
	// saved one.
	sCurrent = nullptr;
}

Instantiation::Suspend::~Suspend()
{
	sCurrent = fSaved;
}
