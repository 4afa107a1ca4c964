/// @file
/// BxErrorList.h - the caller-owned, ordered list that every fallible operation
/// appends its diagnostics to.
#ifndef BX_ERROR_LIST_H
#define BX_ERROR_LIST_H

#include <JnBasic.h>
#include <JnString.h>

class BxError;
class BxErrorListRep;

/// The caller-owned, ordered list that every fallible operation appends its
/// diagnostics to; read it after each pass. Nothing in the library throws.
class BxErrorList {
public:
    static BxErrorList* create();  ///< A new empty list, owned by the caller.
    BxErrorList();                 ///< An empty list.
    ~BxErrorList();  ///< Deletes every error it holds, the last appended first.

    int getLength() const;         ///< How many errors the list holds.
    BxError* getIth(int i) const;  ///< The error at position i, 0 <= i < getLength(), in the order appended.
    JnBool anyFatal() const;       ///< Some error was FATAL or DOA.
    JnBool anyDOA() const;         ///< Some error was DOA.
    void append(BxError* error);   ///< Takes ownership; never null.
    JnString toString() const;     ///< The errors separated by a blank line, ending in "\n".

private:
    BxErrorList(const BxErrorList&) = delete;
    BxErrorList& operator=(const BxErrorList&) = delete;

    BxErrorListRep* rep;
};

#endif
