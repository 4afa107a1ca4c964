// BxMappingTree.cpp - the URL mapping prefix tree: adding, removing, pruning and applying mappings.
//
// A mapping's from URL is a chain of keys from the root: its scheme, its
// netloc, then one node per path segment. Applying the tree walks the chain of
// the URL at hand and uses the deepest node on it that carries a target.
#include <BxMappingTree.h>

#include "BxMappingTreeP.h"

#include <QuorlUrl.h>

#include <cstdio>
#include <cstring>
#include <string>

JnBool BxMappingTreeP::getPathSegment(const char* path, std::string& segment)
{
    if (!path || !*path)
        return false;
    const char* slash = std::strchr(path, '/');
    segment.assign(path, slash ? static_cast<size_t>(slash - path) + 1 : std::strlen(path));
    return true;
}

bool BxMappingTreeP::segmentsMatch(const char* key, const char* segment)
{
    const size_t keyLength = std::strlen(key);
    const size_t segmentLength = std::strlen(segment);
    if (keyLength == segmentLength)
        return std::strcmp(key, segment) == 0;
    if (keyLength == segmentLength + 1)
        return key[segmentLength] == '/' && std::strncmp(key, segment, segmentLength) == 0;
    if (segmentLength == keyLength + 1)
        return segment[keyLength] == '/' && std::strncmp(key, segment, keyLength) == 0;
    return false;
}

static char* copyText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

static char* joinTexts(const char* head, const char* tail)
{
    std::string joined = head ? head : "";
    joined += tail;
    return copyText(joined.c_str());
}

static void replaceText(char*& field, const char* text)
{
    char* copy = copyText(text);
    delete[] field;
    field = copy;
}

static void appendSlash(char*& field)
{
    char* longer = joinTexts(field, "/");
    delete[] field;
    field = longer;
}

static bool endsWithSlash(const char* text)
{
    const size_t length = std::strlen(text);
    return length > 0 && text[length - 1] == '/';
}

static BxMappingTree* childAt(const JnVoidList& children, int i)
{
    return static_cast<BxMappingTree*>(children[i]);
}

template <class Predicate>
static BxMappingTree* findChildWhere(const JnVoidList& children, Predicate matches)
{
    for (int i = 0; i < children.getLength(); ++i) {
        if (matches(childAt(children, i)))
            return childAt(children, i);
    }
    return nullptr;
}

static void writeIndent(int indent)
{
    for (int i = 0; i < indent; ++i)
        std::fputc(' ', stdout);
}

// Writes text and one space when text is set.
static void writeKey(const char* text)
{
    if (text)
        std::printf("%s ", text);
}

BxMappingTree::BxMappingTree()
    : scheme(nullptr), netLoc(nullptr), segment(nullptr), fullPath(nullptr),
      parent(nullptr), target(nullptr), pruneFlag(false)
{
}

BxMappingTree::~BxMappingTree()
{
    delete[] scheme;
    delete[] netLoc;
    delete[] segment;
    delete[] fullPath;
    delete target;
    removeAllMappings();
}

BxMappingTree* BxMappingTree::newChild()
{
    BxMappingTree* child = new BxMappingTree;
    child->parent = this;
    children.append(child);
    return child;
}

BxMappingTree* BxMappingTree::findChildWithScheme(const char* key)
{
    if (!key)
        return nullptr;
    return findChildWhere(children, [key](const BxMappingTree* child) {
        return child->scheme && std::strcmp(child->scheme, key) == 0;
    });
}

BxMappingTree* BxMappingTree::findChildWithNetLoc(const char* key)
{
    if (!key)
        return nullptr;
    return findChildWhere(children, [key](const BxMappingTree* child) {
        return child->netLoc && std::strcmp(child->netLoc, key) == 0;
    });
}

BxMappingTree* BxMappingTree::findChildWithSegment(const char* key)
{
    if (!key)
        return nullptr;
    return findChildWhere(children, [key](const BxMappingTree* child) {
        return child->segment && BxMappingTreeP::segmentsMatch(key, child->segment);
    });
}

BxMappingTree* BxMappingTree::getChildWithScheme(const char* key)
{
    if (!key)
        return nullptr;
    if (BxMappingTree* found = findChildWithScheme(key))
        return found;
    BxMappingTree* child = newChild();
    child->scheme = copyText(key);
    return child;
}

BxMappingTree* BxMappingTree::getChildWithNetLoc(const char* key)
{
    if (!key)
        return nullptr;
    if (BxMappingTree* found = findChildWithNetLoc(key))
        return found;
    BxMappingTree* child = newChild();
    child->netLoc = copyText(key);
    return child;
}

BxMappingTree* BxMappingTree::getChildWithSegment(const char* key)
{
    if (!key)
        return nullptr;
    if (BxMappingTree* found = findChildWithSegment(key))
        return found;
    // A leaf that gets a child becomes a directory: a.wrl turns into a.wrl/.
    if (children.getLength() == 0 && segment && !endsWithSlash(segment)) {
        appendSlash(segment);
        appendSlash(fullPath);
    }
    BxMappingTree* child = newChild();
    child->segment = copyText(key);
    child->fullPath = joinTexts(fullPath, key);
    return child;
}

void BxMappingTree::addMapping(const QuorlUrl* from, const QuorlUrl* to)
{
    if (!from || !to)
        return;
    BxMappingTree* node = this;
    if (from->scheme)
        node = node->getChildWithScheme(from->scheme);
    if (from->netloc)
        node = node->getChildWithNetLoc(from->netloc);
    std::string pathSegment;
    for (const char* rest = from->path; BxMappingTreeP::getPathSegment(rest, pathSegment);
         rest += pathSegment.size())
        node = node->getChildWithSegment(pathSegment.c_str());

    delete node->target;
    node->target = new QuorlUrl(*to);
    replaceText(node->scheme, from->scheme);
    replaceText(node->netLoc, from->netloc);
}

JnBool BxMappingTree::removeMapping(const QuorlUrl* from)
{
    if (!from)
        return false;
    BxMappingTree* node = this;
    if (from->scheme && !(node = node->findChildWithScheme(from->scheme)))
        return false;
    if (from->netloc && !(node = node->findChildWithNetLoc(from->netloc)))
        return false;
    std::string pathSegment;
    for (const char* rest = from->path; BxMappingTreeP::getPathSegment(rest, pathSegment);
         rest += pathSegment.size()) {
        if (!(node = node->findChildWithSegment(pathSegment.c_str())))
            return false;
    }
    if (!node->target)
        return false;

    // The nodes stay until the next pruning.
    delete node->target;
    node->target = nullptr;
    node->setPruneFlag();
    return true;
}

void BxMappingTree::removeAllMappings()
{
    for (int i = 0; i < children.getLength(); ++i)
        delete childAt(children, i);
    children.truncate(0);
}

void BxMappingTree::setPruneFlag()
{
    pruneFlag = true;
    // A flagged ancestor has all of its own ancestors flagged already.
    for (BxMappingTree* node = parent; node && !node->pruneFlag; node = node->parent)
        node->pruneFlag = true;
}

JnBool BxMappingTree::pruneUnusedSubTrees()
{
    // Only flagged subtrees can hold nodes that lead to no mapping.
    if (!pruneFlag)
        return true;
    JnBool used = target != nullptr;
    for (int i = 0; i < children.getLength();) {
        BxMappingTree* child = childAt(children, i);
        if (child->pruneUnusedSubTrees()) {
            used = true;
            ++i;
            continue;
        }
        children.remove(i);
        delete child;
    }
    pruneFlag = false;
    return used;
}

BxMappingTree* BxMappingTree::getRoot()
{
    BxMappingTree* node = this;
    while (node->parent)
        node = node->parent;
    return node;
}

QuorlUrl* BxMappingTree::applyMappingsTo(const QuorlUrl* url, JnString* mappingFrom, JnString* mappingTo)
{
    if (pruneFlag)
        pruneUnusedSubTrees();
    if (!url)
        return nullptr;

    // Components must match level by level; the root itself is never a candidate.
    BxMappingTree* best = nullptr;
    size_t bestLength = 0;
    BxMappingTree* node = this;
    if (url->scheme) {
        node = node->findChildWithScheme(url->scheme);
        if (!node)
            return nullptr;
        if (node->target)
            best = node;
    }
    if (url->netloc) {
        node = node->findChildWithNetLoc(url->netloc);
        if (!node)
            return createMapping(best, bestLength, url, mappingFrom, mappingTo);
        if (node->target)
            best = node;
    }
    std::string pathSegment;
    size_t consumed = 0;
    for (const char* rest = url->path; BxMappingTreeP::getPathSegment(rest, pathSegment);
         rest += pathSegment.size()) {
        node = node->findChildWithSegment(pathSegment.c_str());
        if (!node)
            break;
        consumed += pathSegment.size();
        if (node->target) {
            best = node;
            bestLength = consumed;
        }
    }
    return createMapping(best, bestLength, url, mappingFrom, mappingTo);
}

QuorlUrl* BxMappingTree::createMapping(BxMappingTree* node, size_t matchedLength, const QuorlUrl* url,
                                       JnString* mappingFrom, JnString* mappingTo)
{
    if (!node)
        return nullptr;
    const QuorlUrl* to = node->target;
    if (mappingFrom) {
        QuorlUrl from(node->scheme, node->netLoc, node->fullPath, nullptr, nullptr, nullptr);
        *mappingFrom += from.text;
    }
    if (mappingTo)
        *mappingTo += to->text;

    const char* netloc = to->scheme && !to->netloc ? url->netloc : to->netloc;
    if (!node->segment && !to->path)
        return new QuorlUrl(to->scheme, netloc, url->path, nullptr, nullptr, nullptr);

    // The target's path and the unmatched rest of the URL's path join with one "/".
    std::string newPath = to->path ? to->path : "";
    const char* rest = url->path ? url->path + matchedLength : "";
    if (*rest) {
        if (newPath.empty() || newPath.back() != '/')
            newPath += '/';
        if (*rest == '/')
            ++rest;
        newPath += rest;
    }
    return new QuorlUrl(to->scheme, netloc, newPath.empty() ? nullptr : newPath.c_str(),
                        nullptr, nullptr, nullptr);
}

void BxMappingTree::print(int indent)
{
    writeIndent(indent);
    std::fputs("Node: ", stdout);
    writeKey(scheme);
    writeKey(netLoc);
    writeKey(segment);
    std::fputs("\n", stdout);
    if (target) {
        writeIndent(indent);
        std::fputs("   O: ( ", stdout);
        writeKey(target->scheme);
        writeKey(target->netloc);
        writeKey(target->path);
        std::fputs(")\n", stdout);
    }
    for (int i = 0; i < children.getLength(); ++i)
        childAt(children, i)->print(indent + 4);
}
