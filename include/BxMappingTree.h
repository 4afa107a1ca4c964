// BxMappingTree.h - URL mappings stored as a prefix tree over URL components
// (scheme, netloc, path segments) and applied by the longest matching prefix.
#ifndef BX_MAPPING_TREE_H
#define BX_MAPPING_TREE_H

#include <JnBasic.h>
#include <JnString.h>
#include <JnVoidList.h>

#include <cstddef>
#include <string>

class QuorlUrl;

class BxMappingTree {
public:
    BxMappingTree();
    ~BxMappingTree();

    void addMapping(const QuorlUrl* from, const QuorlUrl* to);
    JnBool removeMapping(const QuorlUrl* from);  // true if a mapping was removed
    void removeAllMappings();                    // this node's own target stays

    // A new URL owned by the caller, or null when no mapping applies. The texts
    // of the mapping used are appended to mappingFrom and mappingTo when given.
    QuorlUrl* applyMappingsTo(const QuorlUrl* url, JnString* mappingFrom, JnString* mappingTo);

    JnBool pruneUnusedSubTrees();  // true if this subtree still leads to a mapping
    BxMappingTree* getRoot();
    void print(int indent);        // writes the subtree to standard output

    BxMappingTree* findChildWithScheme(const char* key);
    BxMappingTree* findChildWithNetLoc(const char* key);
    BxMappingTree* findChildWithSegment(const char* key);
    BxMappingTree* getChildWithScheme(const char* key);
    BxMappingTree* getChildWithNetLoc(const char* key);
    BxMappingTree* getChildWithSegment(const char* key);
    void setPruneFlag();

    // False when path is null or empty, or segment is null; else copies into
    // segment the first segment of path (everything up to and including its
    // first "/", or all of path) with a terminating NUL. segment must hold
    // strlen(path) + 1 bytes.
    static JnBool getPathSegment(const char* path, char* segment);

    // The URL that node's mapping makes of url, whose path's first
    // matchedLength characters were matched by node (a length outside the
    // path is clamped to it); the texts of the mapping are appended to
    // mappingFrom and mappingTo when given. The last step of applyMappingsTo.
    // Null, with nothing appended, when node, its target or url is null.
    static QuorlUrl* createMapping(BxMappingTree* node, int matchedLength, const QuorlUrl* url,
                                   JnString* mappingFrom, JnString* mappingTo);

private:
    BxMappingTree(const BxMappingTree&) = delete;
    BxMappingTree& operator=(const BxMappingTree&) = delete;

    BxMappingTree* newChild();
    std::string getFullPath() const;
    static QuorlUrl* mapUrl(BxMappingTree* node, std::size_t matchedLength, const QuorlUrl* url,
                            JnString* mappingFrom, JnString* mappingTo);

    // A segment node's full path (its ancestors' segments and its own) is
    // rebuilt when needed rather than stored: stored, a chain of n segments
    // would hold n full paths, quadratic in the length of the from URL.
    char* scheme;
    char* netLoc;
    char* segment;
    BxMappingTree* parent;
    QuorlUrl* target;
    JnBool pruneFlag;
    JnVoidList children;
};

#endif
