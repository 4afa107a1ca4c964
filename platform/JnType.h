/// @file
/// JnType.h - run-time type ids: named types with single inheritance.
#ifndef JN_TYPE_H
#define JN_TYPE_H

#include "JnBasic.h"

/// A run-time type id: a named type with at most one parent, in a
/// process-wide table. A small value, copied freely.
class JnType {
public:
    /// The bad type. Constant-initialised, so a class's static type reads as
    /// bad before any dynamic initialisation of the library has run.
    constexpr JnType() : index_(-1) {}
    /// A new type named name that derives from parent (the bad type for none).
    /// factory is accepted and not used.
    static JnType createType(JnType parent, const char* name, void* (*factory)() = 0);
    static JnType fromName(const char* name);  ///< The type created under name; the bad type when unknown.
    const char* getName() const;  ///< The type's name; "" for the bad type.
    JnType getParent() const;     ///< The parent type; the bad type for none.
    JnBool isBad() const;         ///< Whether this is the bad type.
    JnBool isDerivedFrom(JnType t) const;      ///< Equal, or t is an ancestor; never for the bad type.
    bool operator==(const JnType&) const;  ///< The same type.
    bool operator!=(const JnType&) const;  ///< Not the same type.

private:
    explicit constexpr JnType(int index) : index_(index) {}
    // Position in the process-wide type table; -1 for the bad type, whose
    // name is "" and which derives from nothing, not even itself.
    int index_;
};

#endif
