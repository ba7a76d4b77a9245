// FIXME: the add-on search is not written yet; the store's own code serves.
#include "PrefsPrivate.h"

_PREFCallbacks fCallbacks;

status_t _PREFLoadCallbacks(void)
{
	return B_ERROR;
}
