/// @file
/// JnVoidList.h - a growable array of untyped pointers, and Vector<T>, its typed view.
#ifndef JN_VOID_LIST_H
#define JN_VOID_LIST_H

#include <vector>

/// A growable array of untyped pointers; it owns nothing. A position outside
/// 0 .. getLength()-1 is a programming error: the bounds check reports it
/// through JnDebug::warn and aborts the process.
class JnVoidList {
public:
    JnVoidList();                        ///< An empty list.
    void append(void*);                  ///< Adds an item at the end.
    int find(const void*) const;         ///< The first position of the item, or -1.
    void insert(void*, int at);          ///< Inserts an item before position at; getLength() appends.
    void remove(int i);                  ///< Later items move down.
    void truncate(int n);                ///< Keeps the first n items.
    int getLength() const;               ///< How many items there are.
    void*& operator[](int i) const;      ///< The item at position i.

private:
    // Reports and aborts unless 0 <= i < limit.
    void checkIndex(const char* operation, int i, int limit) const;
    mutable std::vector<void*> items_;
};

/// A typed list of T* over JnVoidList; it owns nothing.
template <class T>
class Vector {
public:
    void append(T* item) { list_.append(item); }  ///< Adds an item at the end.
    int find(const T* item) const { return list_.find(item); }  ///< The first position of item, or -1.
    void remove(int i) { list_.remove(i); }  ///< Later items move down.
    void truncate(int n) { list_.truncate(n); }  ///< Keeps the first n items.
    int getLength() const { return list_.getLength(); }  ///< How many items there are.
    T* operator[](int i) const { return static_cast<T*>(list_[i]); }  ///< The item at position i.

private:
    JnVoidList list_;
};

#endif
