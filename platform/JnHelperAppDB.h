/// @file
/// JnHelperAppDB.h - file typing by name extension into MIME type names, and the
/// chain of super types that handler lookup walks.
#ifndef JN_HELPER_APP_DB_H
#define JN_HELPER_APP_DB_H

/// File typing by name extension into MIME type names, from a built-in table
/// that a host may extend, and the chain of super types that handler lookup
/// walks.
struct JnHelperAppDB {
    /// The MIME type name of path by its extension (case ignored), or null for
    /// none or an unknown one; not to be freed.
    static const char* getType(const char* path);
    /// The types that handler lookup tries for typeName, in order: typeName
    /// itself when includeSelf, its registered super types (each followed by
    /// its own), then "major/*". Free with Strings::del.
    static char** getSuperTypes(const char* typeName, int includeSelf);
    /// Types the files ending in extension (".foo") as typeName ("x/foo").
    static void registerType(const char* extension, const char* typeName);
    /// Makes superTypeName a super type of typeName, after those registered before.
    static void registerSuperType(const char* typeName, const char* superTypeName);
};

#endif
