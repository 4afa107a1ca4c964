/// @file
/// BxMappingTree.h - URL mappings stored as a prefix tree over URL components
/// (scheme, netloc, path segments) and applied by the longest matching prefix.
#ifndef BX_MAPPING_TREE_H
#define BX_MAPPING_TREE_H

#include <JnBasic.h>
#include <JnString.h>
#include <JnVoidList.h>

#include <cstddef>
#include <string>

class QuorlUrl;

/// URL mappings (from, to) as a prefix tree over URL components: scheme,
/// netloc, then one node per path segment. A URL is mapped by the deepest
/// node with a target along its components. Each node of the tree is a
/// BxMappingTree; the root has no component and owns the rest.
class BxMappingTree {
public:
    BxMappingTree();   ///< An empty tree.
    ~BxMappingTree();  ///< Deletes the subtree and its targets.

    /// Maps the URLs that begin with from to the place to names; copies to.
    /// A second mapping for the same from replaces the first.
    void addMapping(const QuorlUrl* from, const QuorlUrl* to);
    /// True if a mapping was removed; its nodes stay until the next pruning.
    JnBool removeMapping(const QuorlUrl* from);
    void removeAllMappings();  ///< Deletes every child; this node's own target stays.

    /// url mapped by its longest matching from: a new URL owned by the caller,
    /// or null when no mapping applies. The texts of the mapping used are
    /// appended to mappingFrom and mappingTo when given.
    QuorlUrl* applyMappingsTo(const QuorlUrl* url, JnString* mappingFrom, JnString* mappingTo);

    /// Deletes the flagged nodes that lead to no mapping; true if this subtree
    /// still leads to a mapping.
    JnBool pruneUnusedSubTrees();
    BxMappingTree* getRoot();  ///< The topmost node above this one.
    void print(int indent);    ///< Writes the subtree to standard output, for debugging.

    BxMappingTree* findChildWithScheme(const char* key);   ///< The child for scheme key, or null.
    BxMappingTree* findChildWithNetLoc(const char* key);   ///< The child for netloc key, or null.
    BxMappingTree* findChildWithSegment(const char* key);  ///< The child for path segment key, or null.
    BxMappingTree* getChildWithScheme(const char* key);    ///< As findChildWithScheme, creating the child when absent.
    BxMappingTree* getChildWithNetLoc(const char* key);    ///< As findChildWithNetLoc, creating the child when absent.
    BxMappingTree* getChildWithSegment(const char* key);   ///< As findChildWithSegment, creating the child when absent.
    /// Marks this node and its ancestors for the next pruneUnusedSubTrees,
    /// which looks only at marked subtrees.
    void setPruneFlag();

    /// False when path is null or empty, or segment is null; else copies into
    /// segment the first segment of path (everything up to and including its
    /// first "/", or all of path) with a terminating NUL. segment must hold
    /// strlen(path) + 1 bytes.
    static JnBool getPathSegment(const char* path, char* segment);

    /// The URL that node's mapping makes of url, whose path's first
    /// matchedLength characters were matched by node (a length outside the
    /// path is clamped to it); the texts of the mapping are appended to
    /// mappingFrom and mappingTo when given. The last step of applyMappingsTo.
    /// Null, with nothing appended, when node, its target or url is null.
    static QuorlUrl* createMapping(BxMappingTree* node, int matchedLength, const QuorlUrl* url,
                                   JnString* mappingFrom, JnString* mappingTo);

private:
    BxMappingTree(const BxMappingTree&) = delete;
    BxMappingTree& operator=(const BxMappingTree&) = delete;

    BxMappingTree* newChild();
    void indexNewChild(BxMappingTree* child);
    void keysChanged(const BxMappingTree* child, const char* oldScheme, const char* oldNetLoc,
                     const char* oldSegment);
    void forgetChild(const BxMappingTree* child);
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
    // The children by key, once there are many: a lookup would otherwise
    // scan them all.
    struct ChildIndex;
    ChildIndex* index;
};

#endif
