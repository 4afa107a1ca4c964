// ArchiveLib.cpp - loading the archive library by its soname.
#include "ArchiveLib.h"

#include <dlfcn.h>

namespace {

// Looks up one symbol and stores its address with the type of slot. The compiler can't check that
// name belongs to slot, so a mismatched pair still builds and would be called with the wrong
// signature. False, with slot null, when the symbol is absent.
template <typename Function>
bool load(Function& slot, void* handle, const char* name)
{
    slot = reinterpret_cast<Function>(dlsym(handle, name));
    return slot != nullptr;
}

}  // namespace

// The outcome of the first call is kept: after a failure, later calls do not try again but report
// the same text. The caller doesn't own the result, which stays valid as long as the process runs;
// why is written only on failure.
const ArchiveLib* archiveLib(std::string& why)
{
    static ArchiveLib lib;
    static std::string failure;
    // A local static is initialised once, even when threads arrive together. It stands after lib
    // and failure because its initialiser fills both.
    static const bool loaded = [] {
        // Kept for the process's life, as a library linked in would be.
        void* handle = dlopen(BXPACK_LIBARCHIVE, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror clears its message when read and may return null, so it is called once and
            // its result tested.
            const char* text = dlerror();
            failure = std::string("cannot load the archive library: ") + (text ? text : BXPACK_LIBARCHIVE);
            return false;
        }
        // This lambda hides the function template of the same name, so the call inside needs the
        // leading "::".
        auto load = [handle](auto& slot, const char* name) { return ::load(slot, handle, name); };
        // The chain stops at the first missing symbol and leaves the slots after it null, so lib
        // is handed out only when all is true. A new member of ArchiveLib needs its own line here,
        // or it stays null.
        const bool all = true
        && load(lib.entry_filetype, "archive_entry_filetype")
        && load(lib.entry_free, "archive_entry_free")
        && load(lib.entry_hardlink, "archive_entry_hardlink")
        && load(lib.entry_new, "archive_entry_new")
        && load(lib.entry_pathname, "archive_entry_pathname")
        && load(lib.entry_set_filetype, "archive_entry_set_filetype")
        && load(lib.entry_set_gid, "archive_entry_set_gid")
        && load(lib.entry_set_mtime, "archive_entry_set_mtime")
        && load(lib.entry_set_pathname, "archive_entry_set_pathname")
        && load(lib.entry_set_perm, "archive_entry_set_perm")
        && load(lib.entry_set_size, "archive_entry_set_size")
        && load(lib.entry_set_symlink, "archive_entry_set_symlink")
        && load(lib.entry_set_uid, "archive_entry_set_uid")
        && load(lib.entry_size, "archive_entry_size")
        && load(lib.entry_symlink, "archive_entry_symlink")
        && load(lib.error_string, "archive_error_string")
        && load(lib.read_data, "archive_read_data")
        && load(lib.read_free, "archive_read_free")
        && load(lib.read_new, "archive_read_new")
        && load(lib.read_next_header, "archive_read_next_header")
        && load(lib.read_open_filename, "archive_read_open_filename")
        && load(lib.read_support_filter_all, "archive_read_support_filter_all")
        && load(lib.read_support_format_all, "archive_read_support_format_all")
        && load(lib.write_add_filter_gzip, "archive_write_add_filter_gzip")
        && load(lib.write_add_filter_xz, "archive_write_add_filter_xz")
        && load(lib.write_add_filter_zstd, "archive_write_add_filter_zstd")
        && load(lib.write_close, "archive_write_close")
        && load(lib.write_data, "archive_write_data")
        && load(lib.write_free, "archive_write_free")
        && load(lib.write_header, "archive_write_header")
        && load(lib.write_new, "archive_write_new")
        && load(lib.write_open_fd, "archive_write_open_fd")
        && load(lib.write_set_format_pax_restricted, "archive_write_set_format_pax_restricted")
        && load(lib.write_set_format_zip, "archive_write_set_format_zip")
        && load(lib.write_set_options, "archive_write_set_options");
        if (!all)
            failure = "the archive library " BXPACK_LIBARCHIVE " lacks a function bxpack calls";
        return all;
    }();
    if (!loaded)
        why = failure;
    return loaded ? &lib : nullptr;
}
