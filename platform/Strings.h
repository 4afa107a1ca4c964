// Strings.h - helpers for NULL-terminated arrays of heap texts.
#ifndef JN_STRINGS_H
#define JN_STRINGS_H

struct Strings {
    static char** split(const char* text, char sep);  // NULL-terminated, new texts, no empty pieces
    static int count(char* const* array);
    static void removeMatches(char** array, const char* s);  // drops (and frees) equal pieces
    static void del(char** array);                            // frees pieces and array
};

#endif
