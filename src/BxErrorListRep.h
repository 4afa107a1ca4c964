// BxErrorListRep.h - the record behind a BxErrorList handle.
// Not API: private to libbx and never installed.
#ifndef BX_ERROR_LIST_REP_H
#define BX_ERROR_LIST_REP_H

#include <JnBasic.h>
#include <JnVoidList.h>

class BxErrorListRep {
public:
    JnVoidList errors;        // BxError*, in order of appending; owned
    JnBool anyFatal = false;  // some error was FATAL or DOA; never cleared
    JnBool anyDOA = false;    // some error was DOA; never cleared
};

#endif
