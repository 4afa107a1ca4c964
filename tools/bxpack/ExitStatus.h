// ExitStatus.h - the exit statuses of bxpack's commands.
#ifndef BXPACK_EXIT_STATUS_H
#define BXPACK_EXIT_STATUS_H

enum { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitInterrupted = 130 };

#endif
