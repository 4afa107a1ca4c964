/// @file
/// JnDict.h - a hash dictionary from unsigned long to pointer that lists its
/// entries in the order in which their keys were first entered.
#ifndef JN_DICT_H
#define JN_DICT_H

#include "JnBasic.h"
#include "JnVoidList.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

/// A hash dictionary from unsigned long to pointer that lists its entries in
/// the order in which their keys were first entered. It owns no value.
class JnDict {
public:
    explicit JnDict(int buckets = 251);  ///< An empty dictionary; buckets is a sizing hint.
    JnBool enter(unsigned long key, void* value);   ///< True if the key was new (else its value is replaced).
    JnBool find(unsigned long key, void*& value) const;  ///< True, with value set, when the key is present.
    JnBool remove(unsigned long key);  ///< True if the key was present.
    void makePList(JnVoidList& keys, JnVoidList& values) const;  ///< Appends every entry, in insertion order.
    void applyToAll(void (*f)(unsigned long key, void* value)) const;  ///< Calls f on every entry, in insertion order.
    void clear();         ///< Removes every entry.
    int getCount() const;  ///< How many entries there are.

private:
    struct Entry {
        unsigned long key;
        void* value;
        bool live;
    };
    void compact();

    std::vector<Entry> entries_;                            // insertion order; removed ones are not live
    std::unordered_map<unsigned long, std::size_t> index_;  // key -> position in entries_
    std::size_t dead_ = 0;                                  // entries that are not live
};

#endif
