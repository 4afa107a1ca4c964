// ArchiveLib.h - the archive library, loaded when an archive is first
// written or read: every other command starts without it and without the
// compression and XML libraries that it brings along.
#ifndef BXPACK_ARCHIVE_LIB_H
#define BXPACK_ARCHIVE_LIB_H

#include <archive.h>
#include <archive_entry.h>

#include <string>

// The functions of the library that bxpack calls, by their names without
// "archive_".
struct ArchiveLib {
    decltype(&archive_entry_filetype) entry_filetype;
    decltype(&archive_entry_free) entry_free;
    decltype(&archive_entry_hardlink) entry_hardlink;
    decltype(&archive_entry_new) entry_new;
    decltype(&archive_entry_pathname) entry_pathname;
    decltype(&archive_entry_set_filetype) entry_set_filetype;
    decltype(&archive_entry_set_gid) entry_set_gid;
    decltype(&archive_entry_set_mtime) entry_set_mtime;
    decltype(&archive_entry_set_pathname) entry_set_pathname;
    decltype(&archive_entry_set_perm) entry_set_perm;
    decltype(&archive_entry_set_size) entry_set_size;
    decltype(&archive_entry_set_symlink) entry_set_symlink;
    decltype(&archive_entry_set_uid) entry_set_uid;
    decltype(&archive_entry_size) entry_size;
    decltype(&archive_entry_symlink) entry_symlink;
    decltype(&archive_error_string) error_string;
    decltype(&archive_read_data) read_data;
    decltype(&archive_read_free) read_free;
    decltype(&archive_read_new) read_new;
    decltype(&archive_read_next_header) read_next_header;
    decltype(&archive_read_open_filename) read_open_filename;
    decltype(&archive_read_support_filter_all) read_support_filter_all;
    decltype(&archive_read_support_format_all) read_support_format_all;
    decltype(&archive_write_add_filter_gzip) write_add_filter_gzip;
    decltype(&archive_write_add_filter_xz) write_add_filter_xz;
    decltype(&archive_write_add_filter_zstd) write_add_filter_zstd;
    decltype(&archive_write_close) write_close;
    decltype(&archive_write_data) write_data;
    decltype(&archive_write_free) write_free;
    decltype(&archive_write_header) write_header;
    decltype(&archive_write_new) write_new;
    decltype(&archive_write_open_fd) write_open_fd;
    decltype(&archive_write_set_format_pax_restricted) write_set_format_pax_restricted;
    decltype(&archive_write_set_format_zip) write_set_format_zip;
    decltype(&archive_write_set_options) write_set_options;
};

// The library, loaded on the first call; null, with why, when it cannot be.
const ArchiveLib* archiveLib(std::string& why);

#endif
