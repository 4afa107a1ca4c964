// JnDict.cpp - a hash dictionary that lists its entries in first-entry order.
//
// The entries live in a vector in the order their keys were first entered; a
// hash index maps each key to its position. Removing an entry only marks it
// dead, so positions stay valid, and the vector is compacted once the dead
// entries outnumber the live ones, which keeps every operation O(1) amortised.
#include "JnDict.h"

#include <cstdint>

// The hash index sizes itself as it grows, so the bucket count is not needed.
JnDict::JnDict(int /*buckets*/) {}

JnBool JnDict::enter(unsigned long key, void* value)
{
    auto found = index_.find(key);
    if (found != index_.end()) {
        entries_[found->second].value = value;
        return false;
    }
    index_.emplace(key, entries_.size());
    entries_.push_back(Entry{key, value, true});
    return true;
}

JnBool JnDict::find(unsigned long key, void*& value) const
{
    auto found = index_.find(key);
    if (found == index_.end())
        return false;
    value = entries_[found->second].value;
    return true;
}

JnBool JnDict::remove(unsigned long key)
{
    auto found = index_.find(key);
    if (found == index_.end())
        return false;
    Entry& entry = entries_[found->second];
    entry.live = false;
    entry.value = nullptr;
    index_.erase(found);
    ++dead_;
    if (dead_ > index_.size())
        compact();
    return true;
}

void JnDict::compact()
{
    size_t kept = 0;
    for (const Entry& entry : entries_) {
        if (!entry.live)
            continue;
        index_[entry.key] = kept;
        entries_[kept++] = entry;
    }
    entries_.resize(kept);
    dead_ = 0;
}

// Replaces the content of both lists with the keys and their values.
void JnDict::makePList(JnVoidList& keys, JnVoidList& values) const
{
    keys.truncate(0);
    values.truncate(0);
    for (const Entry& entry : entries_) {
        if (!entry.live)
            continue;
        keys.append(reinterpret_cast<void*>(static_cast<uintptr_t>(entry.key)));
        values.append(entry.value);
    }
}

// Works on a copy of the live entries, so that f may change the dictionary.
void JnDict::applyToAll(void (*f)(unsigned long key, void* value)) const
{
    if (!f)
        return;
    std::vector<Entry> live;
    live.reserve(index_.size());
    for (const Entry& entry : entries_) {
        if (entry.live)
            live.push_back(entry);
    }
    for (const Entry& entry : live)
        f(entry.key, entry.value);
}

void JnDict::clear()
{
    entries_.clear();
    index_.clear();
    dead_ = 0;
}

int JnDict::getCount() const
{
    return static_cast<int>(index_.size());
}
