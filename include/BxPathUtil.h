/// @file
/// BxPathUtil.h - the relative path by which a file at one place refers to a
/// file at another.
#ifndef BX_PATH_UTIL_H
#define BX_PATH_UTIL_H

#include <JnString.h>

/// Path helpers for the references of packaged documents.
class BxPathUtil {
public:
    /// The relative path by which the file from refers to the file to. The
    /// last component of from is the referring file itself. A null argument
    /// counts as the empty text. For two relative paths, the result resolved
    /// as a URL reference against from names to.
    static JnString computeRelativePath(const char* from, const char* to);

    /// path with "/" appended when it is empty or does not end with "/".
    static JnString addSlash(JnString path);
};

#endif
