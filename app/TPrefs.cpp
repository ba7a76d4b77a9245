/*
 * Pairs PREFInit with PREFShutdown, which is skipped without a handle.
 */
#include "TPrefs.h"

TPrefs::TPrefs(const char* appName)
{
	fHandle = nullptr;
	fAppName = appName;
	fStatus = PREFInit(appName, &fHandle);
}

TPrefs::~TPrefs()
{
	if (fHandle != nullptr)
		PREFShutdown(fHandle);
	fHandle = nullptr;
}
