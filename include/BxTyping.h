/// @file
/// BxTyping.h - the run-time type trio that every part class carries.
///
/// A class declares it with BX_DECLARE_TYPE() in its body and defines it with
/// BX_DEFINE_TYPE(Class, ParentTypeExpression, "Name") in its source. The type
/// is created on first use, so it exists whatever the order of static
/// initialisation.
#ifndef BX_TYPING_H
#define BX_TYPING_H

#include <JnType.h>

/// Declares, in a class body, the run-time type trio: static initClass()
/// (creates the type), static getClassTypeId() (the class's JnType) and
/// virtual getTypeId() (the object's JnType, as for JnType::isDerivedFrom).
/// Leaves the class in public access.
#define BX_DECLARE_TYPE()                   \
public:                                     \
    static void initClass();                \
    static JnType getClassTypeId();         \
    virtual JnType getTypeId() const;       \
                                            \
private:                                    \
    static JnType sType;                    \
                                            \
public:

/// Defines, in a source, the trio that BX_DECLARE_TYPE() declared: Class's
/// type is named name and derives from parentType.
#define BX_DEFINE_TYPE(Class, parentType, name)                      \
    JnType Class::sType;                                             \
    void Class::initClass() { (void)getClassTypeId(); }              \
    JnType Class::getClassTypeId()                                   \
    {                                                                \
        if (sType.isBad())                                           \
            sType = JnType::createType(parentType, name, nullptr);   \
        return sType;                                                \
    }                                                                \
    JnType Class::getTypeId() const { return getClassTypeId(); }

#endif
