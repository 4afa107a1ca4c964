// Watch.h - "bxpack pack --watch": packing again whenever a packaged source
// changes, until a signal ends it.
#ifndef BXPACK_WATCH_H
#define BXPACK_WATCH_H

struct PackOptions;

// Packs with options, then again after every burst of changes; the exit
// status (kExitOk when a signal ended it).
int runWatch(const PackOptions& options);

#endif
