// BxMappingTree.cpp - the URL mapping prefix tree: adding, removing, pruning and applying mappings.
//
// A mapping's from URL is a chain of keys from the root: its scheme, its
// netloc, then one node per path segment. Applying the tree walks the chain of
// the URL at hand and uses the deepest node on it that carries a target.
#include <BxMappingTree.h>

#include "BxMappingTreeP.h"

#include <QuorlUrl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The length of path's first segment: up to and including its first "/".
static size_t firstSegmentLength(const char* path)
{
    const char* slash = std::strchr(path, '/');
    return slash ? static_cast<size_t>(slash - path) + 1 : std::strlen(path);
}

JnBool BxMappingTreeP::getPathSegment(const char* path, std::string& segment)
{
    if (!path || !*path)
        return false;
    segment.assign(path, firstSegmentLength(path));
    return true;
}

JnBool BxMappingTree::getPathSegment(const char* path, char* segment)
{
    if (!path || !*path || !segment)
        return false;
    const size_t length = firstSegmentLength(path);
    std::memcpy(segment, path, length);
    segment[length] = '\0';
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

static void replaceText(char*& field, const char* text)
{
    char* copy = copyText(text);
    delete[] field;
    field = copy;
}

static void appendSlash(char*& field)
{
    const std::string longer = std::string(field) + "/";
    replaceText(field, longer.c_str());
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

// Writes indent spaces from spaces, which grows as needed: a deep tree's
// indents are long, and one write of each costs far less than one per space.
static void writeIndent(std::string& spaces, int indent)
{
    if (indent <= 0)
        return;
    const size_t length = static_cast<size_t>(indent);
    if (spaces.size() < length)
        spaces.resize(length, ' ');
    std::fwrite(spaces.data(), 1, length, stdout);
}

// Writes text and one space when text is set.
static void writeKey(const char* text)
{
    if (text)
        std::printf("%s ", text);
}

// For each key text, the children that hold it, by the order in which they
// were added: the first of them is the child that a scan of the children
// finds. Keys are the scheme, the netloc and the segment fields as they are
// now; a node's fields change when it gets a mapping or a child, and its
// parent's index follows (keysChanged).
struct BxMappingTree::ChildIndex {
    typedef std::set<std::pair<uint64_t, BxMappingTree*>> Holders;
    std::unordered_map<std::string, Holders> schemes, netLocs, segments;
    std::unordered_map<const BxMappingTree*, uint64_t> order;
    uint64_t nextOrder = 0;

    static void enter(std::unordered_map<std::string, Holders>& keys, const char* key,
                      uint64_t position, BxMappingTree* child)
    {
        if (key)
            keys[key].insert({position, child});
    }

    static void leave(std::unordered_map<std::string, Holders>& keys, const char* key,
                      uint64_t position, BxMappingTree* child)
    {
        if (!key)
            return;
        auto found = keys.find(key);
        if (found == keys.end())
            return;
        found->second.erase({position, child});
        if (found->second.empty())
            keys.erase(found);
    }

    void add(BxMappingTree* child)
    {
        const uint64_t position = nextOrder++;
        order[child] = position;
        enter(schemes, child->scheme, position, child);
        enter(netLocs, child->netLoc, position, child);
        enter(segments, child->segment, position, child);
    }

    void rekey(BxMappingTree* child, const char* oldScheme, const char* oldNetLoc,
               const char* oldSegment)
    {
        const uint64_t position = order.at(child);
        leave(schemes, oldScheme, position, child);
        leave(netLocs, oldNetLoc, position, child);
        leave(segments, oldSegment, position, child);
        enter(schemes, child->scheme, position, child);
        enter(netLocs, child->netLoc, position, child);
        enter(segments, child->segment, position, child);
    }

    void remove(const BxMappingTree* child)
    {
        auto found = order.find(child);
        if (found == order.end())
            return;
        BxMappingTree* node = const_cast<BxMappingTree*>(child);
        leave(schemes, child->scheme, found->second, node);
        leave(netLocs, child->netLoc, found->second, node);
        leave(segments, child->segment, found->second, node);
        order.erase(found);
    }

    // The first holder of key, with its position.
    static const std::pair<uint64_t, BxMappingTree*>* first(
        const std::unordered_map<std::string, Holders>& keys, const std::string& key)
    {
        auto found = keys.find(key);
        return found == keys.end() ? nullptr : &*found->second.begin();
    }
};

// Below this many children a scan is as quick as the index.
static const int kIndexedChildren = 16;

BxMappingTree::BxMappingTree()
    : scheme(nullptr), netLoc(nullptr), segment(nullptr), parent(nullptr), target(nullptr),
      pruneFlag(false), index(nullptr)
{
}

BxMappingTree::~BxMappingTree()
{
    delete[] scheme;
    delete[] netLoc;
    delete[] segment;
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

// Enters a new child, whose keys are set, into the index; makes the index
// when the children become many.
void BxMappingTree::indexNewChild(BxMappingTree* child)
{
    if (index) {
        index->add(child);
        return;
    }
    if (children.getLength() <= kIndexedChildren)
        return;
    index = new ChildIndex;
    for (int i = 0; i < children.getLength(); ++i)
        index->add(childAt(children, i));
}

void BxMappingTree::keysChanged(const BxMappingTree* child, const char* oldScheme,
                                const char* oldNetLoc, const char* oldSegment)
{
    if (index)
        index->rekey(const_cast<BxMappingTree*>(child), oldScheme, oldNetLoc, oldSegment);
}

void BxMappingTree::forgetChild(const BxMappingTree* child)
{
    if (index)
        index->remove(child);
}

BxMappingTree* BxMappingTree::findChildWithScheme(const char* key)
{
    if (!key)
        return nullptr;
    if (index) {
        const auto* first = ChildIndex::first(index->schemes, key);
        return first ? first->second : nullptr;
    }
    return findChildWhere(children, [key](const BxMappingTree* child) {
        return child->scheme && std::strcmp(child->scheme, key) == 0;
    });
}

BxMappingTree* BxMappingTree::findChildWithNetLoc(const char* key)
{
    if (!key)
        return nullptr;
    if (index) {
        const auto* first = ChildIndex::first(index->netLocs, key);
        return first ? first->second : nullptr;
    }
    return findChildWhere(children, [key](const BxMappingTree* child) {
        return child->netLoc && std::strcmp(child->netLoc, key) == 0;
    });
}

// A segment matches the key itself, the key with a "/" more, or the key
// with its trailing "/" less: the first of those holders in child order.
BxMappingTree* BxMappingTree::findChildWithSegment(const char* key)
{
    if (!key)
        return nullptr;
    if (index) {
        const std::string text(key);
        const std::pair<uint64_t, BxMappingTree*>* best = ChildIndex::first(index->segments, text);
        auto consider = [&](const std::string& variant) {
            const auto* first = ChildIndex::first(index->segments, variant);
            if (first && (!best || first->first < best->first))
                best = first;
        };
        consider(text + "/");
        if (!text.empty() && text.back() == '/')
            consider(text.substr(0, text.size() - 1));
        return best ? best->second : nullptr;
    }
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
    indexNewChild(child);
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
    indexNewChild(child);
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
        const std::string old(segment);
        appendSlash(segment);
        if (parent)
            parent->keysChanged(this, scheme, netLoc, old.c_str());
    }
    BxMappingTree* child = newChild();
    child->segment = copyText(key);
    indexNewChild(child);
    return child;
}

// The segments of this node's chain of segment nodes, from the topmost down.
// Empty for a node without a segment.
std::string BxMappingTree::getFullPath() const
{
    std::vector<const char*> segments;
    size_t length = 0;
    for (const BxMappingTree* node = this; node && node->segment; node = node->parent) {
        segments.push_back(node->segment);
        length += std::strlen(node->segment);
    }
    std::string path;
    path.reserve(length);
    for (size_t i = segments.size(); i-- > 0;)
        path += segments[i];
    return path;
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
    const std::string oldScheme = node->scheme ? node->scheme : "";
    const std::string oldNetLoc = node->netLoc ? node->netLoc : "";
    const bool hadScheme = node->scheme != nullptr;
    const bool hadNetLoc = node->netLoc != nullptr;
    replaceText(node->scheme, from->scheme);
    replaceText(node->netLoc, from->netloc);
    if (node->parent)
        node->parent->keysChanged(node, hadScheme ? oldScheme.c_str() : nullptr,
                                  hadNetLoc ? oldNetLoc.c_str() : nullptr, node->segment);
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

// Iterative, so that the depth of a tree does not bound the stack: each node
// is detached from its children before it is deleted, and its destructor
// finds nothing left to delete.
void BxMappingTree::removeAllMappings()
{
    std::vector<BxMappingTree*> pending;
    for (int i = 0; i < children.getLength(); ++i)
        pending.push_back(childAt(children, i));
    children.truncate(0);
    delete index;
    index = nullptr;
    while (!pending.empty()) {
        BxMappingTree* node = pending.back();
        pending.pop_back();
        for (int i = 0; i < node->children.getLength(); ++i)
            pending.push_back(childAt(node->children, i));
        node->children.truncate(0);
        delete node->index;
        node->index = nullptr;
        delete node;
    }
}

void BxMappingTree::setPruneFlag()
{
    pruneFlag = true;
    // A flagged ancestor has all of its own ancestors flagged already.
    for (BxMappingTree* node = parent; node && !node->pruneFlag; node = node->parent)
        node->pruneFlag = true;
}

// A depth-first walk with an explicit stack. Only flagged subtrees can hold
// nodes that lead to no mapping, so an unflagged child counts as used and is
// not entered. A node found unused has lost all of its children already.
JnBool BxMappingTree::pruneUnusedSubTrees()
{
    if (!pruneFlag)
        return true;
    struct Visit {
        BxMappingTree* node;
        int next;  // the child to look at next
        bool used;
    };
    std::vector<Visit> stack;
    stack.push_back({this, 0, target != nullptr});
    for (;;) {
        Visit& visit = stack.back();
        if (visit.next < visit.node->children.getLength()) {
            BxMappingTree* child = childAt(visit.node->children, visit.next);
            if (child->pruneFlag) {
                stack.push_back({child, 0, child->target != nullptr});
            } else {
                visit.used = true;
                ++visit.next;
            }
            continue;
        }
        BxMappingTree* done = visit.node;
        const bool used = visit.used;
        done->pruneFlag = false;
        stack.pop_back();
        if (stack.empty())
            return used;
        Visit& up = stack.back();
        if (used) {
            up.used = true;
            ++up.next;
        } else {
            up.node->children.remove(up.next);
            up.node->forgetChild(done);
            delete done;
        }
    }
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
            return mapUrl(best, bestLength, url, mappingFrom, mappingTo);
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
    return mapUrl(best, bestLength, url, mappingFrom, mappingTo);
}

QuorlUrl* BxMappingTree::createMapping(BxMappingTree* node, int matchedLength, const QuorlUrl* url,
                                       JnString* mappingFrom, JnString* mappingTo)
{
    if (!node || !node->target || !url)
        return nullptr;
    const size_t pathLength = url->path ? std::strlen(url->path) : 0;
    const size_t matched = matchedLength < 0 ? 0 : static_cast<size_t>(matchedLength);
    return mapUrl(node, matched < pathLength ? matched : pathLength, url, mappingFrom, mappingTo);
}

// createMapping for a node that carries a target and a length within url's path.
QuorlUrl* BxMappingTree::mapUrl(BxMappingTree* node, size_t matchedLength, const QuorlUrl* url,
                                JnString* mappingFrom, JnString* mappingTo)
{
    if (!node)
        return nullptr;
    const QuorlUrl* to = node->target;
    if (mappingFrom) {
        const std::string fullPath = node->getFullPath();
        const char* path = node->segment ? fullPath.c_str() : nullptr;
        QuorlUrl from(node->scheme, node->netLoc, path, nullptr, nullptr, nullptr);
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

// Each node, then its children four columns further in; a stack of nodes
// still to write stands in for recursion.
void BxMappingTree::print(int indent)
{
    struct Pending {
        const BxMappingTree* node;
        int indent;
    };
    std::vector<Pending> stack;
    stack.push_back({this, indent});
    std::string spaces;
    while (!stack.empty()) {
        const Pending pending = stack.back();
        stack.pop_back();
        const BxMappingTree* node = pending.node;
        writeIndent(spaces, pending.indent);
        std::fputs("Node: ", stdout);
        writeKey(node->scheme);
        writeKey(node->netLoc);
        writeKey(node->segment);
        std::fputs("\n", stdout);
        if (node->target) {
            writeIndent(spaces, pending.indent);
            std::fputs("   O: ( ", stdout);
            writeKey(node->target->scheme);
            writeKey(node->target->netloc);
            writeKey(node->target->path);
            std::fputs(")\n", stdout);
        }
        // Pushed last to first, so that the first child is written first.
        for (int i = node->children.getLength(); i-- > 0;)
            stack.push_back({childAt(node->children, i), pending.indent + 4});
    }
}
