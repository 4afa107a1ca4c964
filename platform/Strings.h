/// @file
/// Strings.h - helpers for NULL-terminated arrays of heap texts.
#ifndef JN_STRINGS_H
#define JN_STRINGS_H

/// Helpers for NULL-terminated arrays of heap texts, as JnHelperAppDB::getSuperTypes gives.
struct Strings {
    /// text cut at each sep: a new NULL-terminated array of new texts, with no
    /// empty pieces. Free with del.
    static char** split(const char* text, char sep);
    static int count(char* const* array);  ///< How many texts precede the NULL.
    static void removeMatches(char** array, const char* s);  ///< Drops (and frees) the pieces equal to s.
    static void del(char** array);  ///< Frees the pieces and the array.
};

#endif
