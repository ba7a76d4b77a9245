// The host that the archive fuzzer and its seed writer share: an
// application on the headless display, as a replicant host has, with the
// program's archivable classes linked in, no image loader (nothing is ever
// loaded from a registry) and eyes that start no watcher thread.
#ifndef VISTREL_FUZZ_ARCHIVE_HOST_H
#define VISTREL_FUZZ_ARCHIVE_HOST_H

class BApplication;

// Makes the application once; later calls do nothing.
void start_archive_host();

#endif
