// JnType.h - run-time type ids: named types with single inheritance.
#ifndef JN_TYPE_H
#define JN_TYPE_H

#include "JnBasic.h"

class JnType {
public:
    // The bad type. Constant-initialised, so a class's static type reads as
    // bad before any dynamic initialisation of the library has run.
    constexpr JnType() : index_(-1) {}
    static JnType createType(JnType parent, const char* name, void* (*factory)() = 0);
    static JnType fromName(const char* name);  // bad type when unknown
    const char* getName() const;
    JnType getParent() const;
    JnBool isBad() const;
    JnBool isDerivedFrom(JnType t) const;      // equal, or t is an ancestor
    bool operator==(const JnType&) const;
    bool operator!=(const JnType&) const;

private:
    explicit constexpr JnType(int index) : index_(index) {}
    // Position in the process-wide type table; -1 for the bad type, whose
    // name is "" and which derives from nothing, not even itself.
    int index_;
};

#endif
