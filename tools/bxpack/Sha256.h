// Sha256.h - SHA-256 digests (FIPS 180-4) of files and texts, for the
// archive's manifest and its check.
#ifndef BXPACK_SHA256_H
#define BXPACK_SHA256_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Sha256 {
public:
    Sha256();
    void update(const void* data, size_t size);
    void update(std::string_view text) { update(text.data(), text.size()); }
    // The digest in lower-case hexadecimal; the object is spent afterwards.
    std::string hexDigest();

    static std::string ofText(std::string_view text);
    // False when the file cannot be read; why says what the system said.
    static bool ofFile(const std::string& path, std::string& hex, std::string& why);

private:
    void compress(const uint8_t* block);

    uint32_t state_[8];
    uint8_t block_[64];
    size_t used_ = 0;
    uint64_t length_ = 0;
};

#endif
