// Who serves the store while prefsctl runs: the store's own code, or an
// external preferences add-on that the store found at its first call and
// hands every call to from then on.
//
// Only the store's own code keeps its sets in the files that SettingsTree
// names, knows a damaged file, and offers the loads that make nothing
// (PREFLoadSetEtc). An add-on offers the 22 entry points alone, and keeps
// its records wherever it likes: prefsctl then finds a set only through
// PREFListSets, loads it only through PREFLoadSet, and says nothing of
// files, paths or damage.
#ifndef VISTREL_PREFSCTL_STORE_SERVER_H
#define VISTREL_PREFSCTL_STORE_SERVER_H

namespace StoreServer {

// Makes the store's first call, and so its decision, with standard output
// pointed at standard error meanwhile: what the store's search prints (the
// name of an entry point that an add-on lacks) and what an add-on prints as
// it is loaded never mixes with what prefsctl prints, which other programs
// and prefsctl's own import read. Called once, before prefsctl writes
// anything.
void Settle();

// True when the store's own code serves, false when an add-on does. Valid
// after Settle().
bool IsOwnCode();

}

#endif
