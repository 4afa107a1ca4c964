// ArchiveReading.h - the entries of an archive as the archive library reads
// them back, for the tests of what bxpack writes and checks.
#ifndef BX_TEST_ARCHIVE_READING_H
#define BX_TEST_ARCHIVE_READING_H

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Reads an archive back through libarchive into plain values that outlive the reader.
// readArchive() walks the headers in stored order, so a test can rely on positions such as entry
// 0, and collects each entry's data before moving to the next header. The -1 ids are a start value
// that differs from the 0 the tests expect.
struct ArchiveEntry {
    std::string path;
    mode_t type = 0;
    mode_t perm = 0;
    time_t mtime = 0;
    la_int64_t uid = -1;
    la_int64_t gid = -1;
    std::string owner;
    std::string linkTarget;
    std::string contents;
};

inline std::vector<ArchiveEntry> readArchive(const std::string& path)
{
    std::vector<ArchiveEntry> entries;
    struct archive* reader = archive_read_new();
    archive_read_support_format_all(reader);
    archive_read_support_filter_all(reader);
    EXPECT_EQ(archive_read_open_filename(reader, path.c_str(), 1 << 16), ARCHIVE_OK) << path;
    archive_entry* header;
    // A warning still yields a usable header, so only end of archive or a worse result ends the
    // walk.
    for (int read = archive_read_next_header(reader, &header); read == ARCHIVE_OK || read == ARCHIVE_WARN;
         read = archive_read_next_header(reader, &header)) {
        ArchiveEntry entry;
        const char* name = archive_entry_pathname_utf8(header);
        // The UTF-8 name is null when the stored name cannot be converted; the name in the
        // locale's encoding is tried next.
        entry.path = name ? name : archive_entry_pathname(header) ? archive_entry_pathname(header) : "";
        entry.type = archive_entry_filetype(header);
        entry.perm = archive_entry_perm(header);
        entry.mtime = archive_entry_mtime(header);
        entry.uid = archive_entry_uid(header);
        entry.gid = archive_entry_gid(header);
        entry.owner = archive_entry_uname(header) ? archive_entry_uname(header) : "";
        entry.linkTarget = archive_entry_symlink(header) ? archive_entry_symlink(header) : "";
        char buffer[4096];
        la_ssize_t got;
        // Zero means the end of this entry's data and a negative count an error; both leave the
        // loop.
        while ((got = archive_read_data(reader, buffer, sizeof buffer)) > 0)
            entry.contents.append(buffer, static_cast<size_t>(got));
        entries.push_back(entry);
    }
    archive_read_free(reader);
    return entries;
}

#endif
