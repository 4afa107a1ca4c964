// JnDict.h - a hash dictionary from unsigned long to pointer that lists its
// entries in the order in which their keys were first entered.
#ifndef JN_DICT_H
#define JN_DICT_H

#include "JnBasic.h"
#include "JnVoidList.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

class JnDict {
public:
    explicit JnDict(int buckets = 251);
    JnBool enter(unsigned long key, void* value);   // true if the key was new (else replaced)
    JnBool find(unsigned long key, void*& value) const;
    JnBool remove(unsigned long key);
    void makePList(JnVoidList& keys, JnVoidList& values) const;  // listing, insertion order
    void applyToAll(void (*f)(unsigned long key, void* value)) const;  // same order
    void clear();
    int getCount() const;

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
