// DruDir.h - directory walking and recursive removal that never follow a
// symbolic link: a link, wherever it is met, is removed as a link.
#ifndef DRU_DIR_H
#define DRU_DIR_H

int DruApplyToDir(const char* dir, int (*proc)(const char* path, void* data), void* data);
int DruUnlinkProc(const char* path, void* data);
int DruUnlinkDirRecursive(const char* path, const char* unused);

#endif
