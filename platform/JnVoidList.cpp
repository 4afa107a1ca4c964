// JnVoidList.cpp - a growable array of untyped pointers with checked positions.
#include "JnVoidList.h"

#include "JnDebug.h"

#include <algorithm>
#include <cstdlib>

JnVoidList::JnVoidList() {}

// A bad position is a programming error that would otherwise corrupt memory,
// so it is reported and the process stops here rather than later.
void JnVoidList::checkIndex(const char* operation, int i, int limit) const
{
    if (i >= 0 && i < limit)
        return;
    JnDebug::warn("JnVoidList.cpp", __LINE__, "JnVoidList::%s: position %d is out of range for a list of length %d",
                  operation, i, getLength());
    abort();
}

void JnVoidList::append(void* item)
{
    items_.push_back(item);
}

int JnVoidList::find(const void* item) const
{
    auto found = std::find(items_.begin(), items_.end(), item);
    if (found == items_.end())
        return -1;
    return static_cast<int>(found - items_.begin());
}

void JnVoidList::insert(void* item, int at)
{
    checkIndex("insert", at, getLength() + 1);
    items_.insert(items_.begin() + at, item);
}

void JnVoidList::remove(int i)
{
    checkIndex("remove", i, getLength());
    items_.erase(items_.begin() + i);
}

// Keeps the first n items; n may be anything from 0 to the length.
void JnVoidList::truncate(int n)
{
    checkIndex("truncate", n, getLength() + 1);
    items_.resize(static_cast<size_t>(n));
}

int JnVoidList::getLength() const
{
    return static_cast<int>(items_.size());
}

void*& JnVoidList::operator[](int i) const
{
    checkIndex("operator[]", i, getLength());
    return items_[static_cast<size_t>(i)];
}
