// BxMappingTree.h - URL mappings stored as a prefix tree over URL components
// (scheme, netloc, path segments) and applied by the longest matching prefix.
#ifndef BX_MAPPING_TREE_H
#define BX_MAPPING_TREE_H

#include <JnBasic.h>
#include <JnString.h>
#include <JnVoidList.h>

#include <cstddef>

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

private:
    BxMappingTree(const BxMappingTree&) = delete;
    BxMappingTree& operator=(const BxMappingTree&) = delete;

    BxMappingTree* newChild();
    static QuorlUrl* createMapping(BxMappingTree* node, std::size_t matchedLength, const QuorlUrl* url,
                                   JnString* mappingFrom, JnString* mappingTo);

    char* scheme;
    char* netLoc;
    char* segment;
    char* fullPath;
    BxMappingTree* parent;
    QuorlUrl* target;
    JnBool pruneFlag;
    JnVoidList children;
};

#endif
