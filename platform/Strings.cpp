// Strings.cpp - helpers for NULL-terminated arrays of heap texts.
//
// The array and every piece are allocated with malloc, so that arrays made
// here and arrays assembled elsewhere with strdup are released alike by del.
// Every helper accepts a null array; split returns null only when memory
// runs out.
#include "Strings.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static char* copyPiece(const char* start, size_t length)
{
    char* piece = static_cast<char*>(malloc(length + 1));
    if (!piece)
        return nullptr;
    memcpy(piece, start, length);
    piece[length] = '\0';
    return piece;
}

char** Strings::split(const char* text, char sep)
{
    std::vector<char*> pieces;
    bool failed = false;
    for (const char* start = text; start && *start && !failed;) {
        const char* end = start;
        while (*end && *end != sep)
            ++end;
        if (end > start) {
            char* piece = copyPiece(start, static_cast<size_t>(end - start));
            failed = !piece;
            pieces.push_back(piece);
        }
        start = *end ? end + 1 : end;
    }
    pieces.push_back(nullptr);

    char** array = failed ? nullptr : static_cast<char**>(malloc(pieces.size() * sizeof(char*)));
    if (!array) {
        for (char* piece : pieces)
            free(piece);
        return nullptr;
    }
    memcpy(array, pieces.data(), pieces.size() * sizeof(char*));
    return array;
}

int Strings::count(char* const* array)
{
    int n = 0;
    while (array && array[n])
        ++n;
    return n;
}

void Strings::removeMatches(char** array, const char* s)
{
    if (!array || !s)
        return;
    char** kept = array;
    for (char** piece = array; *piece; ++piece) {
        if (strcmp(*piece, s) == 0)
            free(*piece);
        else
            *kept++ = *piece;
    }
    *kept = nullptr;
}

void Strings::del(char** array)
{
    if (!array)
        return;
    for (char** piece = array; *piece; ++piece)
        free(*piece);
    free(array);
}
