// BxErrorList.h - the caller-owned, ordered list that every fallible operation
// appends its diagnostics to.
#ifndef BX_ERROR_LIST_H
#define BX_ERROR_LIST_H

#include <JnBasic.h>
#include <JnString.h>

class BxError;
class BxErrorListRep;

class BxErrorList {
public:
    static BxErrorList* create();
    BxErrorList();
    ~BxErrorList();  // deletes every error it holds, the last appended first

    int getLength() const;
    BxError* getIth(int i) const;  // 0 <= i < getLength()
    JnBool anyFatal() const;       // some error was FATAL or DOA
    JnBool anyDOA() const;         // some error was DOA
    void append(BxError* error);   // takes ownership; never null
    JnString toString() const;     // errors separated by a blank line, ending in "\n"

private:
    BxErrorList(const BxErrorList&) = delete;
    BxErrorList& operator=(const BxErrorList&) = delete;

    BxErrorListRep* rep;
};

#endif
