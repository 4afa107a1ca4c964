// BxMappingTreeP.h - the segment helpers behind BxMappingTree.
// Not API: used by BxMappingTree.cpp only and never installed.
#ifndef BX_MAPPING_TREE_P_H
#define BX_MAPPING_TREE_P_H

#include <JnBasic.h>

#include <string>

struct BxMappingTreeP {
    // False when path is null or empty; else puts in segment the first segment
    // of path: everything up to and including its first "/", or all of path.
    static JnBool getPathSegment(const char* path, std::string& segment);

    // True when key and segment are equal or differ only by one trailing "/"
    // on either side, so that "docs" and "docs/" name the same node.
    static bool segmentsMatch(const char* key, const char* segment);
};

#endif
