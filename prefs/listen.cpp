// FIXME: change listening is not written yet.
#include "PrefsPrivate.h"

void _PREFSignalListener(_PREFSet*) {}
void _PREFJoinListener(_PREFSet*) {}
