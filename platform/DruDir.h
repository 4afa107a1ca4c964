/// @file
/// DruDir.h - directory walking and recursive removal that never follow a
/// symbolic link: a link, wherever it is met, is removed as a link.
#ifndef DRU_DIR_H
#define DRU_DIR_H

/// Calls proc with the path of every entry of dir (its whole listing is read
/// first, so proc may remove entries); a dir that is a symbolic link is handed
/// to proc itself, never walked. 0 when every call answered 0, else -1.
int DruApplyToDir(const char* dir, int (*proc)(const char* path, void* data), void* data);
/// Removes path: a directory with everything in it, anything else, a link
/// included, by itself. 0 on success, else -1; data is unused.
int DruUnlinkProc(const char* path, void* data);
/// As DruUnlinkProc; the second argument is unused.
int DruUnlinkDirRecursive(const char* path, const char* unused);

#endif
