#include "ArchiveHost.h"

#include "Application.h"
#include "Archivable.h"
#include "HeadlessDisplay.h"
#include "TMy3d.h"

#include <stdlib.h>

void
start_archive_host()
{
	static BApplication* host = nullptr;
	if (host != nullptr)
		return;
	// Settings and registries of no user: the application records nothing
	// of its own, and no registry is read.
	setenv("XDG_DATA_HOME", "/nonexistent/vistrel-fuzz", 1);
	setenv("XDG_CONFIG_HOME", "/nonexistent/vistrel-fuzz", 1);
	HeadlessDisplay::Use();
	host = new BApplication("application/x-vnd.vistrel-archive-fuzzer");
	set_add_on_loader(nullptr);
	TMy3d::SetStartWatchers(false);
}
