// JnVoidList.h - a growable array of untyped pointers, and Vector<T>, its typed view.
#ifndef JN_VOID_LIST_H
#define JN_VOID_LIST_H

#include <vector>

// A position outside 0 .. getLength()-1 is a programming error: the bounds
// check reports it through JnDebug::warn and aborts the process.
class JnVoidList {
public:
    JnVoidList();
    void append(void*);
    int find(const void*) const;         // first position, or -1
    void insert(void*, int at);
    void remove(int i);                  // later items move down
    void truncate(int n);
    int getLength() const;
    void*& operator[](int i) const;

private:
    // Reports and aborts unless 0 <= i < limit.
    void checkIndex(const char* operation, int i, int limit) const;
    mutable std::vector<void*> items_;
};

// Typed list of T*; it owns nothing.
template <class T>
class Vector {
public:
    void append(T* item) { list_.append(item); }
    int find(const T* item) const { return list_.find(item); }
    void remove(int i) { list_.remove(i); }
    void truncate(int n) { list_.truncate(n); }
    int getLength() const { return list_.getLength(); }
    T* operator[](int i) const { return static_cast<T*>(list_[i]); }

private:
    JnVoidList list_;
};

#endif
