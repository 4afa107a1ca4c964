// DocumentTable.h - parts by document URL (scheme, netloc and path), the
// pass memo's main table. Not API.
//
// Discovery looks a part up once per reference, so this lookup is the
// engine's hottest path on large document sets. The table hashes the three
// components where they lie, without building the document URL, and keeps
// its keys in one arena beside an open-addressing slot array, so that a
// lookup touches one slot and one key.
#ifndef BX_DOCUMENT_TABLE_H
#define BX_DOCUMENT_TABLE_H

#include <QuorlUrl.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class BxPart;

class DocumentTable {
public:
    BxPart* find(const QuorlUrl* url) const
    {
        if (slots_.empty())
            return nullptr;
        const uint64_t hash = hashOf(url);
        for (size_t i = hash & mask(); slots_[i].part; i = (i + 1) & mask()) {
            if (slots_[i].hash == hash && keyEquals(slots_[i], url))
                return slots_[i].part;
        }
        return nullptr;
    }

    // Keeps the entry of a document already present.
    void insert(const QuorlUrl* url, BxPart* part)
    {
        if (!part || find(url))
            return;
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        Slot slot;
        slot.hash = hashOf(url);
        slot.offset = arena_.size();
        appendKey(url->scheme);
        appendKey(url->netloc);
        appendKey(url->path);
        slot.length = arena_.size() - slot.offset;
        slot.part = part;
        place(slot);
        ++count_;
    }

private:
    struct Slot {
        uint64_t hash = 0;
        size_t offset = 0;  // the key in arena_
        size_t length = 0;
        BxPart* part = nullptr;  // null in an empty slot
    };

    size_t mask() const { return slots_.size() - 1; }

    // FNV-1a over each component with a mark for its presence, so that an
    // absent component and an empty one differ.
    static void mix(uint64_t& hash, const char* text)
    {
        hash = (hash ^ (text ? 1u : 2u)) * 0x100000001b3ull;
        for (const char* p = text; p && *p; ++p)
            hash = (hash ^ static_cast<unsigned char>(*p)) * 0x100000001b3ull;
    }

    static uint64_t hashOf(const QuorlUrl* url)
    {
        uint64_t hash = 0xcbf29ce484222325ull;
        mix(hash, url->scheme);
        mix(hash, url->netloc);
        mix(hash, url->path);
        return hash;
    }

    // A key is each component as a presence byte, its text and a NUL.
    void appendKey(const char* text)
    {
        arena_ += text ? '\1' : '\0';
        if (text)
            arena_ += text;
        arena_ += '\0';
    }

    static bool matches(const char*& key, const char* text)
    {
        if (*key++ != (text ? '\1' : '\0'))
            return false;
        const size_t length = text ? strlen(text) : 0;
        if (length && memcmp(key, text, length) != 0)
            return false;
        key += length;
        return *key++ == '\0';
    }

    bool keyEquals(const Slot& slot, const QuorlUrl* url) const
    {
        const char* key = arena_.data() + slot.offset;
        return matches(key, url->scheme) && matches(key, url->netloc) && matches(key, url->path)
               && key == arena_.data() + slot.offset + slot.length;
    }

    void place(const Slot& slot)
    {
        size_t i = slot.hash & mask();
        while (slots_[i].part)
            i = (i + 1) & mask();
        slots_[i] = slot;
    }

    void grow()
    {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot());
        for (const Slot& slot : old) {
            if (slot.part)
                place(slot);
        }
    }

    std::vector<Slot> slots_;
    std::string arena_;
    size_t count_ = 0;
};

#endif
