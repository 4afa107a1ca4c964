/// @file
/// BxSha256.h - SHA-256 digests (FIPS 180-4) of files and texts: what the
/// handlers compare a file's content by, and what a host can check a
/// package's files with.
#ifndef BX_SHA256_H
#define BX_SHA256_H

#include "BxWebExport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// An incremental digest.
class BXWEB_API BxSha256 {
public:
    BxSha256();  ///< A digest of nothing yet.
    /// Adds size bytes at data to what is digested.
    void update(const void* data, size_t size);
    /// Adds the bytes of text to what is digested.
    void update(std::string_view text) { update(text.data(), text.size()); }
    /// The digest in lower-case hexadecimal; the object is spent afterwards.
    std::string hexDigest();

    /// The digest of text in lower-case hexadecimal.
    static std::string ofText(std::string_view text);
    /// The digest of the file at path into hex; false when the file cannot
    /// be read, with what the system said in why.
    static bool ofFile(const std::string& path, std::string& hex, std::string& why);

private:
    void compress(const uint8_t* block);

    uint32_t state_[8];
    uint8_t block_[64];
    size_t used_ = 0;
    uint64_t length_ = 0;
};

#endif
