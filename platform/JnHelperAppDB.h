// JnHelperAppDB.h - file typing by name extension into MIME type names, and the
// chain of super types that handler lookup walks.
#ifndef JN_HELPER_APP_DB_H
#define JN_HELPER_APP_DB_H

struct JnHelperAppDB {
    static const char* getType(const char* path);                        // type name, or null; not freed
    static char** getSuperTypes(const char* typeName, int includeSelf);  // free with Strings::del
    static void registerType(const char* extension, const char* typeName);  // ".foo" -> "x/foo"
    static void registerSuperType(const char* typeName, const char* superTypeName);
};

#endif
